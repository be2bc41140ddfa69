// Tarvex 6's processor: its buses, its ten host parameters over rows 147 to 156, its
// product identity in the context, its state format and its editor.
#pragma once

#include "plugin/OvProcessor.h"

class TrvProcessor : public OvProcessor
{
public:
    // The processor with Tarvex 6's buses and configuration; call initialise() next.
    TrvProcessor();
    TrvProcessor(const BusesProperties& buses, OvProcessorConfig* config);

    // One stereo input bus "Input" and one stereo output bus "Output", enabled.
    static BusesProperties makeBusesProperties();
    // The fixed host identifiers of the ten parameters, in parameter order (never change them:
    // hosts key saved automation and sessions on them).
    static const char* const kParameterIds[];

    juce::StringArray getAlternateDisplayNames() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    // Ten little-endian floats: each host parameter's normalised value in parameter order.
    void getStateInformation(juce::MemoryBlock& block) override;
    // Restores the ten values. A block shorter than 40 bytes changes nothing; bytes beyond 40 are
    // ignored; a value that is not finite keeps that parameter as it is. Nobody is notified.
    void setStateInformation(const void* data, int size) override;
    // Mono to mono and stereo to stereo.
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;

    // Ten OvParameters on rows 147 to 156.
    void createParameters() override;
    // Sets the product identity (58) of a restoration context.
    void prepareContext(OvfxContext* ctx) override;
    // Context row 147 + i; null outside the rows.
    FxUIParam* getParamRow(int i) const override;

    // The gate display's axis choices (ints, default 0, stored unchanged).
    int getPrefGateHorizAxis() const;
    int getPrefGateVertAxis() const;
    void setPrefGateHorizAxis(int value);
    void setPrefGateVertAxis(int value);
};

// Makes the editor of a processor (createEditor's work). Defined with the editor, in editor/, which
// sits above the shell: the shell names the editor only through this function. Message thread.
juce::AudioProcessorEditor* createTrvEditor(TrvProcessor& processor);

// The host's bypass parameter under the plug-in formats: a host bypass switches the enable row,
// except while the plug-in renders offline as an AAX AudioSuite plug-in.
#include "plugin/OvParameter.h"

#include "plugin/TrvProcessor.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

constexpr int kEnable = 0;

std::unique_ptr<TrvProcessor> makeProcessor(juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(type);
    auto processor = std::make_unique<TrvProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    processor->initialise();
    return processor;
}

TEST(OvBypassParameter, AHostBypassIsIgnoredOnlyWhileRenderingOfflineAsAaxAudioSuite)
{
    using P = juce::AudioProcessor;
    const struct Case
    {
        P::WrapperType type;
        bool offline; // JUCE's non-realtime flag, as the AAX client sets it for an AudioSuite pass
        bool applied;
    } cases[] = {
        {P::wrapperType_AAX, true, false},
        {P::wrapperType_AAX, false, true}, // an AAX insert playing in real time
        {P::wrapperType_VST3, true, true}, // an offline render in another format
        {P::wrapperType_Standalone, false, true},
    };
    for (const Case& c : cases)
    {
        const std::string what =
            std::string(P::getWrapperTypeDescription(c.type)) + (c.offline ? " offline" : "");
        auto processor = makeProcessor(c.type);
        processor->setNonRealtime(c.offline);
        OvParameter* enable = processor->getOvParameter(kEnable);
        auto* bypass = processor->getBypassParameter();
        ASSERT_EQ(enable->getPlainValue(), 1.0f) << what;

        LogCapture log(3);
        bypass->setValue(1.0f); // the host's master bypass on
        EXPECT_EQ(enable->getPlainValue(), c.applied ? 0.0f : 1.0f) << what;
        EXPECT_EQ(bypass->getValue(), c.applied ? 1.0f : 0.0f) << what;
        EXPECT_EQ(log.contains("ignoring OvBypassParameter::setValue 1.000000 in AAX AudioSuite"), !c.applied)
            << what;
        int appliedLines = 0;
        for (const std::string& line : log.lines())
            appliedLines += line.find("OvBypassParameter::setValue 1.000000") != std::string::npos &&
                                    line.find("ignoring") == std::string::npos
                                ? 1
                                : 0;
        EXPECT_EQ(appliedLines, c.applied ? 1 : 0) << what;

        // The editor's own switch goes through the processor and reaches the row in every case.
        processor->setParamNormalised(kEnable, 0.0f);
        processor->setParamNormalised(kEnable, 1.0f);
        EXPECT_EQ(enable->getPlainValue(), 1.0f) << what;
    }
}

} // namespace

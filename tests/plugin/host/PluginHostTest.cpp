// Loads the installed VST3 and LV2 bundles through JUCE's own hosting classes, the way
// a Linux host does, and drives them as a host would. HOME points at a temporary folder
// into which the build's install step has copied the bundles.
#include "tests/plugin/host/HostedPlugin.h"

#include <gtest/gtest.h>

namespace
{

class HostedFormat : public ::testing::TestWithParam<HostFormat>
{
};

TEST_P(HostedFormat, HostFindsTheProductWithItsIdentity)
{
    HostedPlugin plugin(GetParam());
    ASSERT_TRUE(plugin.describe()) << plugin.error();
    const auto& desc = plugin.description();
    EXPECT_EQ(desc.name, "Tarvex 6");
    EXPECT_EQ(desc.manufacturerName, "Orvell");
    EXPECT_FALSE(desc.isInstrument);
    if (GetParam() == HostFormat::vst3)
    {
        EXPECT_EQ(desc.version, "6.7.0");
    }
}

TEST_P(HostedFormat, LoadsWithStereoBusesAndNoMidi)
{
    HostedPlugin plugin(GetParam());
    ASSERT_TRUE(plugin.load(48000.0, 512)) << plugin.error();
    auto& instance = plugin.instance();
    EXPECT_EQ(instance.getName(), "Tarvex 6");
    EXPECT_EQ(instance.getMainBusNumInputChannels(), 2);
    EXPECT_EQ(instance.getMainBusNumOutputChannels(), 2);
    EXPECT_FALSE(instance.acceptsMidi());
    EXPECT_FALSE(instance.producesMidi());
}

TEST_P(HostedFormat, OffersMonoAndStereoButNeverMonoToStereo)
{
    HostedPlugin plugin(GetParam());
    ASSERT_TRUE(plugin.load(48000.0, 512)) << plugin.error();
    auto& instance = plugin.instance();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    juce::AudioProcessor::BusesLayout monoToStereo;
    monoToStereo.inputBuses.add(mono);
    monoToStereo.outputBuses.add(stereo);
    EXPECT_FALSE(plugin.relayout(monoToStereo));
    EXPECT_EQ(instance.getMainBusNumInputChannels(), 2);
    EXPECT_EQ(instance.getMainBusNumOutputChannels(), 2);

    if (GetParam() == HostFormat::vst3) // an LV2 bundle fixes its port count
    {
        juce::AudioProcessor::BusesLayout monoToMono;
        monoToMono.inputBuses.add(mono);
        monoToMono.outputBuses.add(mono);
        EXPECT_TRUE(plugin.relayout(monoToMono));
        EXPECT_EQ(instance.getMainBusNumInputChannels(), 1);
        EXPECT_EQ(instance.getMainBusNumOutputChannels(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedFormat, ::testing::Values(HostFormat::vst3, HostFormat::lv2),
                         [](const auto& info) { return std::string(formatName(info.param)); });

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

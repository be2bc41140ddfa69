// The LV2 module's entry point. JUCE's LV2 client is built with its own entry point renamed
// (plugin/CMakeLists.txt); this one hands the host JUCE's descriptor with one change: the
// instantiation first reads the host's block-length options the way the hosts write them.
//
// JUCE accepts buf-size:maxBlockLength only as a number atom of its exact size, and without it
// refuses to instantiate. Audacity 3.2 writes its block lengths as 8-byte integers under the
// 4-byte type atom:Int, so every instantiation failed there. A block-length option of type atom:Int
// and 8 bytes is therefore handed on as the 4-byte atom:Int of the same value; every other option
// and feature is passed through untouched.
//
// Runs on the host's instantiation thread, never on the audio thread.
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// JUCE's entry point under the name the build gives it; lv2.h declared it as lv2_descriptor.
#undef lv2_descriptor
extern "C" const LV2_Descriptor* ovJuceLv2Descriptor(uint32_t index);

namespace
{

const LV2_Feature* findFeature(const LV2_Feature* const* features, const char* uri)
{
    for (; features != nullptr && *features != nullptr; ++features)
        if (std::strcmp((*features)->URI, uri) == 0)
            return *features;
    return nullptr;
}

// The host's options with each 8-byte atom:Int block length rewritten as a 4-byte one. The
// rewritten values live in this object, so it must outlive the instantiation that reads them.
class MendedOptions
{
public:
    MendedOptions(const LV2_Options_Option* options, const LV2_URID_Map& map)
    {
        const LV2_URID intType = map.map(map.handle, LV2_ATOM__Int);
        const LV2_URID lengthKeys[] = {map.map(map.handle, LV2_BUF_SIZE__minBlockLength),
                                       map.map(map.handle, LV2_BUF_SIZE__maxBlockLength),
                                       map.map(map.handle, LV2_BUF_SIZE__nominalBlockLength)};
        size_t count = 0;
        while (options[count].key != 0 || options[count].value != nullptr)
            ++count;
        m_options.assign(options, options + count + 1); // with the terminating entry
        // Reserved once: the rewritten options point into it, so it must never reallocate.
        m_values.reserve(count);

        for (auto& option : m_options)
        {
            const bool isLength =
                option.key != 0 &&
                (option.key == lengthKeys[0] || option.key == lengthKeys[1] || option.key == lengthKeys[2]);
            if (!isLength || option.type != intType || option.size != sizeof(int64_t) ||
                option.value == nullptr)
                continue;
            int64_t wide = 0;
            std::memcpy(&wide, option.value, sizeof wide);
            if (wide < 0 || wide > std::numeric_limits<int32_t>::max())
                continue; // not a length: leave it for the plug-in to refuse
            m_values.push_back((int32_t)wide);
            option.size = sizeof(int32_t);
            option.value = &m_values.back();
            m_changed = true;
        }
    }

    bool changed() const { return m_changed; }
    const LV2_Options_Option* data() const { return m_options.data(); }

private:
    std::vector<LV2_Options_Option> m_options;
    std::vector<int32_t> m_values;
    bool m_changed = false;
};

LV2_Handle instantiate(const LV2_Descriptor* descriptor, double sampleRate, const char* bundlePath,
                       const LV2_Feature* const* features)
{
    const LV2_Descriptor* juceDescriptor = ovJuceLv2Descriptor(0);
    const LV2_Feature* mapFeature = findFeature(features, LV2_URID__map);
    const LV2_Feature* optionsFeature = findFeature(features, LV2_OPTIONS__options);
    if (mapFeature == nullptr || mapFeature->data == nullptr || optionsFeature == nullptr ||
        optionsFeature->data == nullptr)
        return juceDescriptor->instantiate(descriptor, sampleRate, bundlePath, features); // JUCE refuses

    const MendedOptions mended(static_cast<const LV2_Options_Option*>(optionsFeature->data),
                               *static_cast<const LV2_URID_Map*>(mapFeature->data));
    if (!mended.changed())
        return juceDescriptor->instantiate(descriptor, sampleRate, bundlePath, features);

    const LV2_Feature mendedFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(mended.data())};
    std::vector<const LV2_Feature*> mendedFeatures;
    for (const LV2_Feature* const* f = features; *f != nullptr; ++f)
        mendedFeatures.push_back(*f == optionsFeature ? &mendedFeature : *f);
    mendedFeatures.push_back(nullptr);
    return juceDescriptor->instantiate(descriptor, sampleRate, bundlePath, mendedFeatures.data());
}

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    const LV2_Descriptor* juceDescriptor = ovJuceLv2Descriptor(index);
    if (juceDescriptor == nullptr)
        return nullptr;
    static const LV2_Descriptor descriptor = [juceDescriptor]
    {
        LV2_Descriptor d = *juceDescriptor;
        d.instantiate = instantiate;
        return d;
    }();
    return &descriptor;
}

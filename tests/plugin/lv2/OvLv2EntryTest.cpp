// Loads the installed LV2 module by hand, as a bare LV2 host does, and instantiates it with the
// block-length options written the ways hosts write them. HOME points at the folder into which
// the build's install step has copied the bundle.
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 512;

// The URIDs of this test host: index + 1 of the URI.
struct UridMap
{
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& uris = static_cast<UridMap*>(handle)->uris;
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID)(i + 1);
        uris.emplace_back(uri);
        return (LV2_URID)uris.size();
    }
    LV2_URID operator()(const char* uri) { return map(this, uri); }

    std::vector<std::string> uris;
    LV2_URID_Map feature{this, &UridMap::map};
};

// The installed module's descriptor; null (with a test failure) when it cannot be loaded.
const LV2_Descriptor* installedDescriptor()
{
    const char* home = std::getenv("HOME");
    const std::string path = std::string(home != nullptr ? home : "") + "/.lv2/Tarvex 6.lv2/libTarvex 6.so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); // stays loaded for the process
    EXPECT_NE(module, nullptr) << dlerror();
    if (module == nullptr)
        return nullptr;
    auto* entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(module, "lv2_descriptor"));
    EXPECT_NE(entry, nullptr) << "the module exports no lv2_descriptor";
    return entry != nullptr ? entry(0) : nullptr;
}

TEST(OvLv2Entry, InstantiatesWhateverIntegerSizeTheHostWritesItsBlockLengthsIn)
{
    const LV2_Descriptor* descriptor = installedDescriptor();
    ASSERT_NE(descriptor, nullptr);
    EXPECT_STREQ(descriptor->URI, TARVEX_LV2_URI);

    UridMap urids;
    const int32_t narrow = (int32_t)kBlock;
    const int64_t wide = kBlock; // Audacity 3.2 writes a size_t under atom:Int
    const struct
    {
        const char* host;
        uint32_t size;
        const void* value;
    } cases[] = {{"4-byte atom:Int", sizeof narrow, &narrow},
                 {"8-byte atom:Int (Audacity 3.2)", sizeof wide, &wide}};
    for (const auto& c : cases)
    {
        const LV2_Options_Option options[] = {{LV2_OPTIONS_INSTANCE, 0, urids(LV2_BUF_SIZE__minBlockLength),
                                               c.size, urids(LV2_ATOM__Int), c.value},
                                              {LV2_OPTIONS_INSTANCE, 0, urids(LV2_BUF_SIZE__maxBlockLength),
                                               c.size, urids(LV2_ATOM__Int), c.value},
                                              {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        const LV2_Feature mapFeature{LV2_URID__map, &urids.feature};
        const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
        const LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
        const LV2_Feature* features[] = {&mapFeature, &optionsFeature, &boundedFeature, nullptr};

        LV2_Handle instance = descriptor->instantiate(descriptor, kRate, "", features);
        ASSERT_NE(instance, nullptr) << c.host;

        // One block through every port of the bundle's description: audio 0-3, events in 4 and
        // out 5, latency 6, free-wheeling 7, enabled 8.
        std::vector<float> audio[4];
        for (auto& channel : audio)
            channel.assign(kBlock, 0.0f);
        LV2_Atom_Sequence eventsIn{{sizeof(LV2_Atom_Sequence_Body), urids(LV2_ATOM__Sequence)}, {0, 0}};
        std::vector<uint64_t> eventsOutStorage(8192 / sizeof(uint64_t)); // 8-byte aligned, as atoms want
        auto* eventsOut = reinterpret_cast<LV2_Atom_Sequence*>(eventsOutStorage.data());
        eventsOut->atom = {(uint32_t)(eventsOutStorage.size() * sizeof(uint64_t)), urids(LV2_ATOM__Chunk)};
        float latency = -1.0f, freeWheeling = 0.0f, enabled = 1.0f;
        for (uint32_t port = 0; port < 4; ++port)
            descriptor->connect_port(instance, port, audio[port].data());
        descriptor->connect_port(instance, 4, &eventsIn);
        descriptor->connect_port(instance, 5, eventsOut);
        descriptor->connect_port(instance, 6, &latency);
        descriptor->connect_port(instance, 7, &freeWheeling);
        descriptor->connect_port(instance, 8, &enabled);
        if (descriptor->activate != nullptr)
            descriptor->activate(instance);
        descriptor->run(instance, kBlock);

        EXPECT_EQ(latency, 96.0f) << c.host; // "Fast Gate" looks 2 ms ahead: 96 samples at 48 kHz
        // The first block tells the host every parameter's value: ten patch:Set messages.
        int valuesSent = 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&eventsOut->body);
        for (uint32_t at = sizeof(LV2_Atom_Sequence_Body);
             at + sizeof(LV2_Atom_Event) <= eventsOut->atom.size;)
        {
            const auto* event = reinterpret_cast<const LV2_Atom_Event*>(bytes + at);
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            if (event->body.type == urids(LV2_ATOM__Object) && object->body.otype == urids(LV2_PATCH__Set))
                ++valuesSent;
            at += (uint32_t)sizeof(LV2_Atom_Event) +
                  ((event->body.size + 7u) & ~7u); // events are 8-byte aligned
        }
        EXPECT_EQ(valuesSent, 10) << c.host;

        if (descriptor->deactivate != nullptr)
            descriptor->deactivate(instance);
        descriptor->cleanup(instance);
    }
}

TEST(OvLv2Entry, RefusesAHostThatGivesNoMaximumBlockLength)
{
    const LV2_Descriptor* descriptor = installedDescriptor();
    ASSERT_NE(descriptor, nullptr);
    UridMap urids;
    const int32_t nominal = (int32_t)kBlock;
    const LV2_Options_Option options[] = {{LV2_OPTIONS_INSTANCE, 0, urids(LV2_BUF_SIZE__nominalBlockLength),
                                           sizeof nominal, urids(LV2_ATOM__Int), &nominal},
                                          {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    const LV2_Feature mapFeature{LV2_URID__map, &urids.feature};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* features[] = {&mapFeature, &optionsFeature, &boundedFeature, nullptr};
    // The plug-in cannot prepare without knowing its largest block: no instance, and no crash.
    EXPECT_EQ(descriptor->instantiate(descriptor, kRate, "", features), nullptr);
}

} // namespace

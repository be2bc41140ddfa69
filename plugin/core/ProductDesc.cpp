#include "plugin/core/ProductDesc.h"

#include <cstring>

namespace
{

constexpr int kNumParams = 10;
constexpr int kSuiteGateParams = 9;

// Values in host-parameter order: enable, monitor, threshold (dB), ratio, attack (ms), release (ms),
// lookahead index ("Off", "1 ms", "2 ms", "5 ms"), knee index ("Soft", "Medium", "Hard"), gain (dB),
// monitor gain (dB).
const float kFastGate[kNumParams] = {1, 0, -40, 50, 0.1f, 30, 2, 0, 0, 0};
const float kSlowRelGate[kNumParams] = {1, 0, -40, 50, 0.1f, 300, 2, 0, 0, 0};
const float kMediumGate[kNumParams] = {1, 0, -18, 4, 2, 80, 3, 1, 0, 0};
const float kMildGate[kNumParams] = {1, 0, -24, 2, 5, 75, 3, 1, 0, 0};

const FactoryPreset kFactoryPresets[] = {
    {"Fast Gate", kFastGate},
    {"Slow Rel Gate", kSlowRelGate},
    {"Medium Gate", kMediumGate},
    {"Mild Gate", kMildGate},
};

const ProductInfo kProductInfo[] = {{"Tarvex 6", 58, "TRV6", 607}};

const PresetConverter kConverters[] = {
    {"Tarvex", convertPrevVersionPreset},
    {"Velmora 6 Gate", convertSuitePreset},
};

// A new record of this product with the source's name, its values set from the source's first values
// (at most count of them, none when the source has no value array) starting at index firstTarget, the
// others 0. Null for a null source or a failed allocation.
PresetRecord* ConvertValues(const PresetRecord* source, int firstTarget, int count)
{
    if (source == nullptr)
        return nullptr;
    PresetRecord* record = PresetRecordCreate(source->name, kProductDesc.name,
                                              kProductDesc.productInfo[0].version, kProductDesc.numParams);
    if (record == nullptr)
        return nullptr;
    const int available = source->values != nullptr && source->numparam > 0 ? source->numparam : 0;
    const int n = available < count ? available : count;
    for (int k = 0; k < n; ++k)
        record->values[firstTarget + k] = source->values[k];
    return record;
}

} // namespace

const ProductDesc kProductDesc = {
    "Tarvex 6",
    kFactoryPresets,
    static_cast<int>(sizeof kFactoryPresets / sizeof kFactoryPresets[0]),
    kNumParams,
    0,
    kProductInfo,
    1,
    kConverters,
    static_cast<int>(sizeof kConverters / sizeof kConverters[0]),
};

PresetRecord* convertPrevVersionPreset(const PresetRecord* source)
{
    return ConvertValues(source, 0, kNumParams);
}

PresetRecord* convertSuitePreset(const PresetRecord* source)
{
    PresetRecord* record = ConvertValues(source, 1, kSuiteGateParams);
    if (record != nullptr)
        record->values[0] = 1.0f; // the suite's gate has no enable switch: a converted preset is switched on
    return record;
}

const PresetConverter* ProductDescFindConverter(const ProductDesc* desc, const char* plug)
{
    if (desc == nullptr || plug == nullptr)
        return nullptr;
    for (int i = 0; i < desc->numConverters; ++i)
    {
        if (std::strcmp(desc->converters[i].plugName, plug) == 0)
            return &desc->converters[i];
    }
    return nullptr;
}

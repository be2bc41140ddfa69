/*
 * Pins the product's identity, its four factory presets and the converters that turn related
 * products' preset records into this product's ten values. The conversion tests build a source
 * record with a shared helper, look a converter up by plug name and compare the new record value
 * by value. The last test calls the converters directly while allocations fail.
 */
#include "plugin/core/ProductDesc.h"

#include "tests/support/AllocCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

TEST(ProductDesc, DescribesTarvex6)
{
    EXPECT_STREQ(kProductDesc.name, "Tarvex 6");
    EXPECT_EQ(kProductDesc.numParams, 10);
    EXPECT_EQ(kProductDesc.enableParamIndex, 0);
    ASSERT_EQ(kProductDesc.numProductInfo, 1);
    EXPECT_STREQ(kProductDesc.productInfo[0].name, "Tarvex 6");
    EXPECT_EQ(kProductDesc.productInfo[0].productId, 58);
    EXPECT_STREQ(kProductDesc.productInfo[0].shortCode, "TRV6");
    EXPECT_EQ(kProductDesc.productInfo[0].version, 607);
}

TEST(ProductDesc, FactoryPresetsInMenuOrder)
{
    struct Row
    {
        const char* name;
        float values[10];
    };
    const Row rows[] = {
        {"Fast Gate", {1, 0, -40, 50, 0.1f, 30, 2, 0, 0, 0}},
        {"Slow Rel Gate", {1, 0, -40, 50, 0.1f, 300, 2, 0, 0, 0}},
        {"Medium Gate", {1, 0, -18, 4, 2, 80, 3, 1, 0, 0}},
        {"Mild Gate", {1, 0, -24, 2, 5, 75, 3, 1, 0, 0}},
    };
    // Stops here on a wrong count, so the loop never indexes a preset that is not there.
    ASSERT_EQ(kProductDesc.numFactoryPresets, 4);
    for (int p = 0; p < 4; ++p)
    {
        const FactoryPreset& preset = kProductDesc.factoryPresets[p];
        EXPECT_STREQ(preset.name, rows[p].name);
        // The name is stored in a fixed array, so strictly less leaves room for the terminating
        // null.
        EXPECT_LT(std::strlen(preset.name), sizeof preset.name);
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(preset.values[k], rows[p].values[k]) << rows[p].name << " value " << k;
    }
}

// The caller owns the record and must free it. PresetRecordSetValues is given no count, so the
// record is created with exactly the vector's size; an empty vector makes a record of zero values.
PresetRecord* SourceRecord(const char* plug, int version, const std::vector<float>& values)
{
    PresetRecord* record = PresetRecordCreate("Old Kick", plug, version, static_cast<int>(values.size()));
    PresetRecordSetValues(values.data(), record);
    return record;
}

TEST(ProductDesc, ConvertersAdoptRelatedProductsPresets)
{
    struct Case
    {
        const char* plug;
        std::vector<float> source;
        std::vector<float> expected;
    };
    // Sources longer than needed are cut and shorter ones filled with zeros: of the suite's eleven
    // values 2 to 12, the last two are dropped, and {5, 6, 7} is followed by seven zeros.
    const Case cases[] = {
        // The suite's gate has nine values lining up with values 1 to 9; the enable switch goes in front, on.
        {"Velmora 6 Gate", {2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"Velmora 6 Gate", {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"Velmora 6 Gate", {}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // The previous version holds the same ten values.
        {"Tarvex", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"Tarvex", {5, 6, 7}, {5, 6, 7, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // 512 differs from the expected 607, so a version merely copied from the source would
        // fail.
        PresetRecord* source = SourceRecord(c.plug, 512, c.source);
        const PresetConverter* converter = ProductDescFindConverter(&kProductDesc, c.plug);
        ASSERT_NE(converter, nullptr) << c.plug;
        // The result is a record of its own, so both it and the source are freed below.
        PresetRecord* converted = converter->convert(source);
        ASSERT_NE(converted, nullptr);
        EXPECT_STREQ(converted->name, "Old Kick");
        EXPECT_STREQ(converted->plug, "Tarvex 6");
        EXPECT_EQ(converted->version, 607); // whatever the source carried
        ASSERT_EQ(converted->numparam, 10);
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(converted->values[k], c.expected[k]) << c.plug << " value " << k;
        // The source is left untouched.
        EXPECT_STREQ(source->plug, c.plug);
        EXPECT_EQ(source->numparam, static_cast<int>(c.source.size()));
        PresetRecordFree(converted);
        PresetRecordFree(source);
    }
}

TEST(ProductDesc, OnlyExactPlugNamesAreConverted)
{
    // Differences in case, a trailing space, the empty name and the product's own name must all
    // find no converter.
    const char* const others[] = {"tarvex",         "Tarvex ",         "TARVEX", "Tarvex 6",
                                  "Velmora 6 gate", "Velmora 6 Gate ", ""};
    for (const char* plug : others)
        EXPECT_EQ(ProductDescFindConverter(&kProductDesc, plug), nullptr) << "'" << plug << "'";
    EXPECT_EQ(ProductDescFindConverter(&kProductDesc, nullptr), nullptr);
    EXPECT_EQ(convertSuitePreset(nullptr), nullptr);
}

TEST(ProductDesc, ConvertersReturnNullWhenMemoryRunsOut)
{
    // Built before allocations start to fail, so that only the conversions meet the failure.
    PresetRecord* source = SourceRecord("Tarvex", 600, {1, 2});
    {
        AllocCounter counter;
        counter.setFailing(true);
        EXPECT_EQ(convertPrevVersionPreset(source), nullptr);
        EXPECT_EQ(convertSuitePreset(source), nullptr);
    }
    PresetRecordFree(source);
}

} // namespace

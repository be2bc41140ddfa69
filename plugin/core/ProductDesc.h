// What makes this plug-in "Tarvex 6": one constant description of the product
// (its name, factory presets, host-parameter count, enable switch, identity
// row and the converters that adopt presets of related products). Nothing
// writes it; every part of the shell reads it in place.
#pragma once

#include "plugin/core/PresetRecord.h"

// A factory preset: its menu name and numParams plain values in host-parameter order.
struct FactoryPreset
{
    char name[80];
    const float* values;
};

// The product's identity row.
struct ProductInfo
{
    const char* name;
    int productId;         // the effect context's product number
    const char* shortCode; // four characters
    int version;           // version times 100: 607 for 6.07
};

// Makes a newly allocated record of this product from a record written by another product (null when an
// allocation fails); the source is left untouched.
using PresetConvertFn = PresetRecord* (*)(const PresetRecord* source);

// A converter for the records whose plug name equals plugName exactly.
struct PresetConverter
{
    const char* plugName;
    PresetConvertFn convert;
};

struct ProductDesc
{
    const char* name;
    const FactoryPreset* factoryPresets;
    int numFactoryPresets;
    int numParams;                  // host parameters, and values in every preset
    int enableParamIndex;           // host parameter that switches the product on and off; negative for none
    const ProductInfo* productInfo; // identity rows; the shell reads the first (its records' version)
    int numProductInfo;             // rows in productInfo (1); completes the array, unread by the shell
    const PresetConverter* converters; // adopt presets of related products, by plug name
    int numConverters;
};

// The description of Tarvex 6.
extern const ProductDesc kProductDesc;

// A record of "Tarvex" (the previous version): value k := source value k for k < min(source numparam, 10).
PresetRecord* convertPrevVersionPreset(const PresetRecord* source);
// A record of "Velmora 6 Gate" (the suite's gate, nine values lining up with values 1 to 9): value k + 1 :=
// source value k for k < min(source numparam, 9), then value 0 (enable) := 1.
PresetRecord* convertSuitePreset(const PresetRecord* source);

// The first converter of desc whose plug name equals plug byte for byte; null when none does or plug is null.
const PresetConverter* ProductDescFindConverter(const ProductDesc* desc, const char* plug);

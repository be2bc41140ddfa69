/*
 * Creates, copies, links and frees preset records, each of which owns its two strings and its
 * value array. Creation and cloning both go through PresetRecordInit, which releases whatever it
 * obtained when an allocation fails, so callers get a complete record or none. Replacing a name or
 * a slot builds the new copy before freeing the old one. A list owns its records until
 * PresetRecordListFree.
 */
#include "plugin/core/PresetRecord.h"

#include "engine/base/AllocHooks.h"

#include <cstring>

char* PresetStrDup(const char* text)
{
    if (text == nullptr)
        text = "";
    // The extra byte holds the terminator, so "Gate" takes 5 bytes.
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemAlloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

bool PresetRecordInit(PresetRecord* record, const char* name, const char* plug, int version, int numparam)
{
    // Zeroing first means the failure path frees only what was set here. Contents the record
    // already held are overwritten, not freed, so pass a fresh or emptied record.
    std::memset(record, 0, sizeof *record);
    const int count = numparam > 0 ? numparam : 0;
    record->name = PresetStrDup(name);
    record->plug = PresetStrDup(plug);
    if (count > 0)
        record->values = static_cast<float*>(MemAllocZeroed(static_cast<size_t>(count) * sizeof(float)));
    // A null values pointer counts as failure only when values were asked for; with count 0 it is
    // the normal state.
    if (record->name == nullptr || record->plug == nullptr || (count > 0 && record->values == nullptr))
    {
        PresetRecordFreeContents(record);
        return false;
    }
    record->version = version;
    record->numparam = count;
    return true;
}

PresetRecord* PresetRecordCreate(const char* name, const char* plug, int version, int numparam)
{
    PresetRecord* record = static_cast<PresetRecord*>(MemAllocZeroed(sizeof(PresetRecord)));
    if (record == nullptr)
        return nullptr;
    if (!PresetRecordInit(record, name, plug, version, numparam))
    {
        MemFree(record);
        return nullptr;
    }
    return record;
}

void PresetRecordFreeContents(PresetRecord* record)
{
    if (record == nullptr)
        return;
    MemFree(record->name);
    MemFree(record->plug);
    MemFree(record->values);
    // The null pointers and zero count leave a repeated call nothing to release; version and next
    // keep their values.
    record->name = nullptr;
    record->plug = nullptr;
    record->values = nullptr;
    record->numparam = 0;
}

void PresetRecordFree(PresetRecord* record)
{
    if (record == nullptr)
        return;
    PresetRecordFreeContents(record);
    MemFree(record);
}

const char* PresetRecordGetName(const PresetRecord* record)
{
    return record != nullptr && record->name != nullptr ? record->name : "";
}

bool PresetRecordSetName(PresetRecord* record, const char* name)
{
    if (record == nullptr)
        return false;
    // Copying before the free keeps the old name on failure and lets name point at the record's
    // own string.
    char* copy = PresetStrDup(name);
    if (copy == nullptr)
        return false;
    MemFree(record->name);
    record->name = copy;
    return true;
}

void PresetRecordSetValues(const float* source, PresetRecord* record)
{
    if (source == nullptr || record == nullptr || record->numparam <= 0 || record->values == nullptr)
        return;
    // The count comes from the record, so source must hold at least numparam floats.
    std::memcpy(record->values, source, static_cast<size_t>(record->numparam) * sizeof(float));
}

void PresetRecordCopyValues(const PresetRecord* source, PresetRecord* target)
{
    if (source == nullptr || target == nullptr || source->values == nullptr || target->values == nullptr)
        return;
    // With 6 source values and 10 target values, 6 are copied and the target's last four stay as
    // they were.
    const int n = source->numparam < target->numparam ? source->numparam : target->numparam;
    if (n > 0)
        std::memcpy(target->values, source->values, static_cast<size_t>(n) * sizeof(float));
}

PresetRecord* PresetRecordClone(const PresetRecord* source)
{
    if (source == nullptr)
        return nullptr;
    PresetRecord* copy = PresetRecordCreate(source->name, source->plug, source->version, source->numparam);
    if (copy != nullptr)
        PresetRecordCopyValues(source, copy);
    return copy;
}

bool PresetRecordCloneInto(const PresetRecord* source, PresetRecord** slot)
{
    // source may be the record in *slot, because it is cloned before that record is freed.
    PresetRecord* copy = PresetRecordClone(source);
    if (copy == nullptr)
        return false;
    PresetRecordFree(*slot);
    *slot = copy;
    return true;
}

void PresetRecordListInit(PresetRecordList* list)
{
    list->head = nullptr;
    list->tail = nullptr;
}

void PresetRecordListAppend(PresetRecordList* list, PresetRecord* record)
{
    if (record == nullptr)
        return;
    record->next = nullptr;
    if (list->tail != nullptr)
        list->tail->next = record;
    else
        list->head = record;
    list->tail = record;
}

void PresetRecordListFree(PresetRecordList* list)
{
    PresetRecord* record = list->head;
    while (record != nullptr)
    {
        // The link is read before the free, since the record's memory is gone afterwards.
        PresetRecord* next = record->next;
        PresetRecordFree(record);
        record = next;
    }
    PresetRecordListInit(list);
}

int PresetRecordListCount(const PresetRecordList* list)
{
    int n = 0;
    for (const PresetRecord* record = list->head; record != nullptr; record = record->next)
        ++n;
    return n;
}

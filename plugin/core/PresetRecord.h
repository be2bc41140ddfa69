// Preset records: a preset's name, the product it belongs to (its plug name),
// the writing product's version and the host-parameter values in plain units.
// The record, its strings and its value array are allocated through the
// engine's allocation hooks. Names are UTF-8 bytes, held as given.
#pragma once

#include <cstdint>

struct PresetRecord
{
    PresetRecord* next; // link used only while a reader builds its list; null otherwise
    char* name;         // owned, NUL-terminated: the preset's name as shown to the user
    char* plug;         // owned, NUL-terminated: the product the values belong to ("Tarvex 6")
    int32_t version;    // the writing product's version times 100 (607)
    int32_t numparam;   // number of values, never negative
    float* values;      // owned: numparam plain values in host-parameter order; null when numparam is 0
};

// A singly linked list of records, appended at the tail; both ends null when empty.
struct PresetRecordList
{
    PresetRecord* head;
    PresetRecord* tail;
};

// A copy of text allocated through the hooks ("" for null); null when the allocation fails.
char* PresetStrDup(const char* text);

// Allocates a record with copies of name and plug (null counts as ""), version and numparam values set to
// 0 (a negative numparam counts as 0). Null when any allocation fails (nothing is left allocated).
PresetRecord* PresetRecordCreate(const char* name, const char* plug, int version, int numparam);
// Initialises a record in caller memory as PresetRecordCreate does; false (the record then holds nothing to
// free) when an allocation fails.
bool PresetRecordInit(PresetRecord* record, const char* name, const char* plug, int version, int numparam);
// Frees name, plug, values and the record itself; null does nothing.
void PresetRecordFree(PresetRecord* record);
// Frees name, plug and values and leaves the record empty (numparam 0); null does nothing.
void PresetRecordFreeContents(PresetRecord* record);
// The record's name ("" for a null record or name).
const char* PresetRecordGetName(const PresetRecord* record);
// Replaces the name with a copy of name; on a failed allocation the old name stays and the result is false.
bool PresetRecordSetName(PresetRecord* record, const char* name);
// Copies numparam floats from source into the record; nothing for a null source or record.
void PresetRecordSetValues(const float* source, PresetRecord* record);
// Copies the first min(source numparam, target numparam) values from source to target.
void PresetRecordCopyValues(const PresetRecord* source, PresetRecord* target);
// A full copy (name, plug, version, numparam, values, no link); null for a null source or a failed
// allocation.
PresetRecord* PresetRecordClone(const PresetRecord* source);
// Stores a full copy of source in *slot, freeing the record the slot held; on a failed copy the slot keeps
// its record and the result is false.
bool PresetRecordCloneInto(const PresetRecord* source, PresetRecord** slot);

// Empties a list without freeing anything.
void PresetRecordListInit(PresetRecordList* list);
// Appends record at the tail (its link is cleared first); null record does nothing.
void PresetRecordListAppend(PresetRecordList* list, PresetRecord* record);
// Frees every record of the list and empties it.
void PresetRecordListFree(PresetRecordList* list);
// Number of records in the list.
int PresetRecordListCount(const PresetRecordList* list);

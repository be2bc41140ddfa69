/*
 * Keeps factory and user presets as one numbered sequence, factory presets first, and holds the
 * current index, the shown name and the modified mark in step with the owner's current setting.
 * Applying a preset runs through PutCurPreset, which sends values to the owner and then sets the
 * name. In the other direction markIfInRange raises m_check, and a later updateModifiedMark
 * searches for a preset equal to the setting. The user presets can be replaced by a reload or a
 * dialog, so rememberCurrentPreset has to run before such a replacement and findRememberedPreset
 * after it. The list owns its records through raw pointers, and most replacements pass through
 * setUserPresets.
 */
#include "plugin/OvPresetMgr.h"

#include "engine/base/CLocale.h"
#include "engine/base/OvLog.h"
#include "engine/fx/FxUIParam.h"
#include "plugin/OvPluginPresetMgr.h"
#include "plugin/OvPresetFile.h"
#include "plugin/OvProcessor.h"
#include "plugin/core/PresetText.h"
#include "plugin/core/ProductDesc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

const char* const kTag = "OvPresetMgr";
// Largest difference of normalised values at which a preset still matches the setting.
constexpr float kMatchTolerance = 0.001f;

// The array is emptied as well, so a second call on it finds nothing to free. User lists can
// arrive here with null slots, left where applyUserPresetManagerResult moved a record out.
void freeAll(juce::Array<PresetRecord*>& records)
{
    for (PresetRecord* record : records)
        PresetRecordFree(record);
    records.clear();
}

} // namespace

OvPresetMgr::OvPresetMgr(const char* key, int version, const FactoryPreset* table, int factoryCount,
                         int count)
    : m_key(key != nullptr ? key : ""), m_count(count > 0 ? count : 0)
{
    for (int i = 0; i < factoryCount; ++i)
    {
        PresetRecord* record = PresetRecordCreate(table[i].name, m_key, version, m_count);
        // A record that cannot be created is skipped, so later presets move down: if entry 1 of
        // three fails, table entry 2 becomes preset 1.
        if (record == nullptr)
            continue;
        PresetRecordSetValues(table[i].values, record);
        m_factory.add(record);
    }
}

OvPresetMgr::~OvPresetMgr()
{
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kTag, "~OvPresetMgr");
    clearFactoryPresets();
    clearUserPresets();
    // This frees the reference copies in m_shown. The copies handed to a dialog still open belong
    // to that dialog and are freed by its callback.
    forgetShown();
}

void OvPresetMgr::initFromProductDesc(const ProductDesc& desc)
{
    clearFactoryPresets();
    clearUserPresets();
    // Just the pointer is kept, so the name in desc has to outlive this list or its next refill.
    m_key = desc.name;
    m_first = 0;
    m_count = desc.numParams > 0 ? desc.numParams : 0;
    m_index = 0;
    const int version = desc.numProductInfo > 0 ? desc.productInfo[0].version : 0;
    for (int i = 0; i < desc.numFactoryPresets; ++i)
    {
        PresetRecord* record = PresetRecordCreate(desc.factoryPresets[i].name, m_key, version, m_count);
        if (record == nullptr)
            continue;
        PresetRecordSetValues(desc.factoryPresets[i].values, record);
        m_factory.add(record);
    }
    // Cleared directly and not through putName, so the name of the owner's current setting stays
    // as it is.
    m_displayName.clear();
}

PresetRecord* OvPresetMgr::getPreset(int i) const
{
    if (getNumPresets() == 0)
        return nullptr;
    i = clampPresetIndex(i);
    if (i < m_factory.size())
        return m_factory[i];
    const int u = i - m_factory.size();
    return u < m_user.size() ? m_user[u] : m_factory[0];
}

int OvPresetMgr::clampPresetIndex(int i) const
{
    const int total = getNumPresets();
    // The upper bound comes first: in an empty list total - 1 is -1, and the check against 0 below
    // then lifts the result to 0.
    if (i > total - 1)
        i = total - 1;
    return i < 0 ? 0 : i;
}

void OvPresetMgr::selectPreset(int i)
{
    m_index = clampPresetIndex(i);
    PutCurPreset();
}

void OvPresetMgr::nextPreset()
{
    m_index = m_index + 1 > getNumPresets() - 1 ? 0 : m_index + 1;
    PutCurPreset();
}

void OvPresetMgr::prevPreset()
{
    m_index = m_index - 1 < 0 ? getNumPresets() - 1 : m_index - 1;
    // In an empty list the wrap gives 0 - 1 = -1, which must not stay in m_index.
    if (m_index < 0)
        m_index = 0;
    PutCurPreset();
}

// An empty list changes nothing, nor does an owner without host parameters: name, mark and index
// state stay. Without an owner the name and flags are still set, but no values are sent.
void OvPresetMgr::PutCurPreset()
{
    const PresetRecord* preset = getPreset(m_index);
    if (preset == nullptr)
        return;
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kTag, "PutCurPreset %d (%s)", m_index, PresetRecordGetName(preset));
    if (m_owner != nullptr && !m_owner->hasHostParameters())
        return;
    // The name first: the record may be freed by nothing here, but keep a copy in case the owner reloads.
    const std::string name = PresetRecordGetName(preset);
    if (m_owner != nullptr)
    {
        // All values are worked out before the first setParam, so nothing that call sets off can
        // change what the rest of the preset sends.
        std::vector<float> values(static_cast<size_t>(m_count));
        for (int i = 0; i < m_count; ++i)
            values[static_cast<size_t>(i)] = appliedValue(preset, i);
        m_owner->beginEdit();
        for (int i = 0; i < m_count; ++i)
            m_owner->setParam(m_first + i, values[static_cast<size_t>(i)], false);
        m_owner->endEdit();
    }
    putName(name.c_str());
    m_modified = false;
    // Cleared after the values are sent, so a check flag raised by markIfInRange during the
    // sending does not lead to another search for the preset just applied.
    m_check = false;
    m_currentGone = false;
    if (m_owner != nullptr && isMainList() && m_owner->hasSecondaryLists())
        m_owner->resetListNames();
    // The callback comes last, so the editor sees the finished name, index and flags.
    if (m_owner != nullptr && m_owner->onPresetChanged)
        m_owner->onPresetChanged(isMainList() ? 1 : 0);
}

bool OvPresetMgr::findMatchingPreset(int* found) const
{
    // Starting at the current index keeps the selection steady among duplicates: if presets 2 and
    // 5 are equal and 5 is current, 5 is found, not 2. When neither search matches, *found is left
    // unchanged.
    return findMatchingPresetFrom(m_index, found) || findMatchingPresetFrom(0, found);
}

bool OvPresetMgr::findMatchingPresetFrom(int start, int* found) const
{
    if (m_owner == nullptr || !m_owner->hasHostParameters())
        return false;
    if (start < 0)
        start = 0;
    for (int i = start; i < m_factory.size(); ++i)
        if (presetMatchesSetting(m_factory[i]))
        {
            *found = i;
            return true;
        }
    // Turns the overall index into one of m_user. With 5 factory presets, start 7 begins at user
    // preset 2, while start 3 gives -2 and so begins at 0.
    for (int u = std::max(0, start - m_factory.size()); u < m_user.size(); ++u)
        if (presetMatchesSetting(m_user[u]))
        {
            *found = m_factory.size() + u;
            return true;
        }
    return false;
}

bool OvPresetMgr::presetMatchesSetting(const PresetRecord* preset) const
{
    if (m_owner == nullptr || preset == nullptr)
        return false;
    const PresetRecord* setting = m_owner->getCurrentSetting();
    OvProcessor* processor = m_owner->getProcessor();
    for (int i = 0; i < m_count; ++i)
    {
        // The preset is indexed from the start of the list's range, the setting by host parameter
        // number, hence the two different indices.
        const int index = m_first + i;
        const FxUIParam* row = processor->getParamRow(index);
        if (row == nullptr || index >= setting->numparam)
            return false;
        // The preset is compared as it would be applied, not as stored: a record holding 1.5 on a
        // row from 0 to 1 matches a setting of 1. Otherwise such a preset would show as modified
        // right after being selected.
        const float a = row->Normalize(appliedValue(preset, i));
        const float b = row->Normalize(setting->values[index]);
        // Written as a negated <= so that a NaN difference counts as a mismatch; a plain > would
        // let it pass as equal.
        if (!(std::fabs(a - b) <= kMatchTolerance))
            return false;
    }
    return true;
}

float OvPresetMgr::appliedValue(const PresetRecord* preset, int i) const
{
    const PresetRecord* first = m_factory.isEmpty() ? nullptr : m_factory[0];
    float value = 0.0f;
    if (preset != nullptr && i < preset->numparam)
        value = preset->values[i];
    else if (first != nullptr && i < first->numparam)
        value = first->values[i];
    const FxUIParam* row =
        m_owner != nullptr ? m_owner->getProcessor()->getParamRow(m_first + i) : nullptr;
    if (row == nullptr)
        return value;
    // This has to precede the clamp, because std::max and std::min as called below would hand a
    // NaN through unchanged.
    if (!std::isfinite(value))
        value = row->GetDefault();
    const float low = row->min.load(std::memory_order_relaxed);
    const float high = row->max.load(std::memory_order_relaxed);
    // The bounds are ordered first, so a row whose min is above its max works too: with min 10 and
    // max 0, a value of 12 becomes 10.
    return std::min(std::max(value, std::min(low, high)), std::max(low, high));
}

void OvPresetMgr::updateModifiedMark()
{
    // Costs nothing unless markIfInRange or refreshMark raised the flag, so it can be called
    // often. Each path below lowers the flag again.
    if (!m_check)
        return;
    if (m_owner != nullptr && !m_owner->hasHostParameters())
    {
        m_check = false;
        return;
    }
    int found = 0;
    if (findMatchingPreset(&found))
    {
        m_modified = false;
        m_index = found;
        putName(PresetRecordGetName(getPreset(found)));
        m_currentGone = false;
    }
    else
    {
        // m_index stays on the preset the user started from, which is what lets saveOverCurrent
        // write the edited values back into it.
        m_modified = true;
        const std::string shown = getDisplayName();
        // A name already ending in "*" is left alone, so repeated edits do not add more stars.
        if (!shown.empty() && shown.back() != '*')
        {
            char marked[256];
            CLocaleFormat(marked, sizeof(marked), "%s*", shown.c_str());
            putName(marked);
        }
    }
    m_check = false;
}

void OvPresetMgr::refreshMark()
{
    m_index = clampPresetIndex(m_index);
    // Without the flag updateModifiedMark would return at once.
    m_check = true;
    updateModifiedMark();
}

void OvPresetMgr::addUserPreset(PresetRecord* record, bool select)
{
    if (record == nullptr)
        return;
    m_user.add(record);
    // m_origins has to grow together with m_user, since the two are read by the same index.
    m_origins.add(-1);
    if (select)
    {
        m_index = getNumPresets() - 1;
        putName(PresetRecordGetName(record));
        m_modified = false;
        m_currentGone = false;
    }
}

void OvPresetMgr::putName(const char* text)
{
    // The own copy is kept for the main list too, though getDisplayName then reads the name from
    // the owner's setting.
    m_displayName = text != nullptr ? text : "";
    if (m_owner != nullptr && isMainList())
        m_owner->setCurrentSettingName(m_displayName.c_str());
}

void OvPresetMgr::setDisplayName(const char* text)
{
    putName(text);
}

void OvPresetMgr::clearDisplayName()
{
    putName("");
}

const char* OvPresetMgr::getDisplayName() const
{
    if (m_owner != nullptr && isMainList())
        return PresetRecordGetName(m_owner->getCurrentSetting());
    return m_displayName.c_str();
}

void OvPresetMgr::showUserPresetManager()
{
    if (!m_managerDialog)
        return;
    juce::Array<PresetRecord*> working = copyUserPresets();
    // The dialog may answer after this list is destroyed. The weak reference then reads as null,
    // and the callback just frees the edited records.
    juce::WeakReference<OvPresetMgr> self(this);
    m_managerDialog(working,
                    [self](int result, juce::Array<PresetRecord*>& edited)
                    {
                        if (self != nullptr && result == 1)
                        {
                            self->applyUserPresetManagerResult(edited);
                            return;
                        }
                        freeAll(edited);
                        if (self != nullptr)
                            self->forgetShown();
                    });
    freeAll(working); // whatever the dialog did not take
}

void OvPresetMgr::forgetShown()
{
    freeAll(m_shown);
    // The map holds indices into m_shown, so the two must be emptied together.
    m_copyShown.clear();
}

void OvPresetMgr::applyUserPresetManagerResult(juce::Array<PresetRecord*>& array)
{
    // Has to come before any record is renamed or moved, because the current preset is found again
    // by its old name and values.
    rememberCurrentPreset();

    // Which user preset each preset the dialog showed is now: the same preset, else (another writer saved
    // over it meanwhile) the first one of its name.
    std::vector<int> shownToUser(static_cast<size_t>(m_shown.size()), -1);
    std::vector<bool> userTaken(static_cast<size_t>(m_user.size()), false);
    // Exact matches are settled for all shown presets before names are tried. Shown A(1), A(2)
    // against a list now holding A(2), A(3): the first pass ties the second shown preset to A(2),
    // the next ties the first to A(3). Trying names at once would have given A(2) to the wrong
    // one.
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < m_shown.size(); ++k)
        {
            if (shownToUser[static_cast<size_t>(k)] >= 0)
                continue;
            for (int u = 0; u < m_user.size(); ++u)
            {
                if (userTaken[static_cast<size_t>(u)])
                    continue;
                const bool same =
                    pass == 0 ? OvPresetRecordsEqual(m_shown[k], m_user[u])
                              : std::strcmp(PresetRecordGetName(m_shown[k]), PresetRecordGetName(m_user[u])) == 0;
                if (same)
                {
                    shownToUser[static_cast<size_t>(k)] = u;
                    userTaken[static_cast<size_t>(u)] = true;
                    break;
                }
            }
        }

    juce::Array<PresetRecord*> result;
    juce::Array<int> origins;
    for (PresetRecord* edited : array)
    {
        // Copies are recognised by address, so the dialog may rename and reorder them but has to
        // return the same record objects; a clone would count as a new preset.
        const auto shown = m_copyShown.find(edited);
        if (shown == m_copyShown.end())
        {
            result.add(edited); // not one of the copies: a new preset
            origins.add(-1);
            continue;
        }
        const int u = shownToUser[static_cast<size_t>(shown->second)];
        const char* newName = PresetRecordGetName(edited);
        const bool renamed = std::strcmp(newName, PresetRecordGetName(m_shown[shown->second])) != 0;
        if (u >= 0)
        {
            PresetRecord* kept = m_user[u];
            if (renamed)
                PresetRecordSetName(kept, newName);
            // The record now belongs to result. Emptying the slot keeps setUserPresets from
            // freeing it along with the old list.
            m_user.set(u, nullptr);
            result.add(kept);
            origins.add(m_origins[u]);
        }
        PresetRecordFree(edited); // kept's own record carries the edit (or another writer removed it)
    }
    // Each pointer was either moved to result or freed, so the caller must be left with none of
    // them.
    array.clear();
    // Presets the dialog never showed (another writer's, saved while it was open) stay, after the dialog's.
    for (int u = 0; u < m_user.size(); ++u)
        if (!userTaken[static_cast<size_t>(u)] && m_user[u] != nullptr)
        {
            result.add(m_user[u]);
            origins.add(m_origins[u]);
            m_user.set(u, nullptr);
        }
    // What is left are the presets the user deleted.
    setUserPresets(result, origins);
    // Not earlier, since the loop above still reads m_shown and m_copyShown.
    forgetShown();
    findRememberedPreset();

    if (m_owner != nullptr)
        m_owner->save();
    m_index = clampPresetIndex(m_index);
    m_check = true;
    updateModifiedMark();
}

void OvPresetMgr::replaceUserPresets(juce::Array<PresetRecord*>& array)
{
    juce::Array<int> origins;
    for (int i = 0; i < array.size(); ++i)
        origins.add(-1);
    setUserPresets(array, origins);
}

juce::Array<PresetRecord*> OvPresetMgr::copyUserPresets()
{
    juce::Array<PresetRecord*> copies;
    forgetShown();
    for (int u = 0; u < m_user.size(); ++u)
    {
        PresetRecord* copy = PresetRecordClone(m_user[u]);
        // The second clone stays unedited, so the result can be compared with the name and values
        // the dialog started from.
        PresetRecord* shown = PresetRecordClone(m_user[u]);
        // If either clone fails the preset is left out of both lists. The dialog does not show it,
        // and applying the result keeps it as one never shown.
        if (copy == nullptr || shown == nullptr)
        {
            PresetRecordFree(copy);
            PresetRecordFree(shown);
            continue;
        }
        copies.add(copy);
        m_copyShown[copy] = m_shown.size();
        m_shown.add(shown);
    }
    return copies;
}

void OvPresetMgr::clearUserPresets()
{
    freeAll(m_user);
    m_origins.clear();
}

void OvPresetMgr::clearFactoryPresets()
{
    freeAll(m_factory);
}

bool OvPresetMgr::writeUserPresets(FILE* stream) const
{
    bool ok = true;
    // The write stands before && ok, so the remaining presets are still written after one fails.
    for (const PresetRecord* record : m_user)
        ok = PresetTextWrite(stream, record) && ok;
    return ok;
}

void OvPresetMgr::setUserPresetsFromFile(juce::Array<PresetRecord*>& records)
{
    juce::Array<int> origins;
    for (int u = 0; u < records.size(); ++u)
        origins.add(u);
    setUserPresets(records, origins);
}

void OvPresetMgr::setUserPresets(juce::Array<PresetRecord*>& records, const juce::Array<int>& origins)
{
    // Frees whatever is still in the old list, including the presets deleted in the dialog.
    // Records to be kept must have been taken out of m_user first.
    freeAll(m_user);
    m_user.swapWith(records);
    records.clear();
    m_origins = origins;
    // Missing origins become -1 and surplus ones are cut off, so m_origins always ends as long as
    // m_user.
    while (m_origins.size() < m_user.size())
        m_origins.add(-1);
    m_origins.resize(m_user.size());
    if (m_index > getNumPresets() - 1)
        m_index = getNumPresets() - 1;
    if (m_index < 0)
        m_index = 0;
}

void OvPresetMgr::rememberCurrentPreset()
{
    // A current preset already gone stays gone until a preset is applied or matched again.
    if (m_currentGone)
        return;
    const PresetRecord* preset = getPreset(m_index);
    m_rememberedIsUser = preset != nullptr && m_index >= m_factory.size() && !m_user.isEmpty();
    m_rememberedName = PresetRecordGetName(preset);
    // The values are copied because a reload frees the record they come from.
    m_rememberedValues.clear();
    if (preset != nullptr && preset->numparam > 0)
        m_rememberedValues.assign(preset->values, preset->values + preset->numparam);
}

void OvPresetMgr::findRememberedPreset()
{
    // A factory preset needs no search: factory presets come first, so changes to the user presets
    // do not shift its index.
    if (!m_rememberedIsUser || m_currentGone)
        return;
    int byName = -1;
    for (int u = 0; u < m_user.size(); ++u)
    {
        const PresetRecord* record = m_user[u];
        if (m_rememberedName != PresetRecordGetName(record))
            continue;
        // Compared bit by bit, so a NaN equals itself. An exact match wins over an earlier one of
        // the same name: with A(1), A(2) in the list and A(2) remembered, the second is chosen.
        if (static_cast<int>(m_rememberedValues.size()) == record->numparam &&
            (record->numparam == 0 || std::memcmp(m_rememberedValues.data(), record->values,
                                                  sizeof(float) * m_rememberedValues.size()) == 0))
        {
            m_index = m_factory.size() + u;
            m_currentGone = false;
            return;
        }
        if (byName < 0)
            byName = u;
    }
    if (byName >= 0)
    {
        m_index = m_factory.size() + byName;
        m_currentGone = false;
        return;
    }
    // The index now points at whichever preset took the place, so this flag keeps saveOverCurrent
    // from overwriting that one.
    m_currentGone = true;
    m_index = clampPresetIndex(m_index);
}

const float* OvPresetMgr::getPresetValues(int i) const
{
    const PresetRecord* preset = getPreset(i);
    return preset != nullptr ? preset->values : nullptr;
}

juce::StringArray OvPresetMgr::getFactoryPresetNames() const
{
    juce::StringArray names;
    for (const PresetRecord* record : m_factory)
        names.add(juce::String::fromUTF8(PresetRecordGetName(record)));
    return names;
}

juce::StringArray OvPresetMgr::getUserPresetNames() const
{
    juce::StringArray names;
    for (const PresetRecord* record : m_user)
        names.add(juce::String::fromUTF8(PresetRecordGetName(record)));
    return names;
}

juce::StringArray OvPresetMgr::getUserPresetMenuNames() const
{
    juce::StringArray names = getUserPresetNames();
    // The owner is asked by position in m_user, so the names must still be in that order.
    if (m_owner != nullptr && isMainList())
        for (int u = 0; u < names.size(); ++u)
            if (!m_owner->isUserPresetSaved(u))
                names.set(u, names[u] + " (not saved)");
    return names;
}

bool OvPresetMgr::canSaveOverCurrent() const
{
    // With 5 factory and 2 user presets just indices 5 and 6 pass, so a factory preset is never
    // overwritten.
    return !m_currentGone && m_index >= m_factory.size() && m_index - m_factory.size() < m_user.size() &&
           *getDisplayName() != '\0';
}

bool OvPresetMgr::saveOverCurrent()
{
    if (!canSaveOverCurrent() || m_owner == nullptr)
        return false;
    PresetRecord* preset = m_user[m_index - m_factory.size()];
    if (preset->numparam < m_count)
    {
        // A record read with fewer values than the list covers takes them all now (values it held beyond the
        // list's range would stay).
        PresetRecord* grown = PresetRecordCreate(preset->name, preset->plug, preset->version, m_count);
        // The old record is still in place here, so a failure leaves the list unchanged.
        if (grown == nullptr)
            return false;
        PresetRecordCopyValues(preset, grown);
        PresetRecordFree(preset);
        // The origin at this position is kept, so the larger record still stands for the same
        // preset of the file.
        m_user.set(m_index - m_factory.size(), grown);
        preset = grown;
    }
    const PresetRecord* setting = m_owner->getCurrentSetting();
    // Stops at the shortest of list range, record and setting; values past that point keep what
    // the record held.
    for (int i = 0; i < m_count && i < preset->numparam && m_first + i < setting->numparam; ++i)
        preset->values[i] = setting->values[m_first + i];
    m_modified = false;
    // Also removes a trailing "*" from the shown name.
    putName(PresetRecordGetName(preset));
    m_check = false;
    // The list keeps the new values even when this returns false.
    return m_owner->save();
}

bool OvPresetMgr::isMainList() const
{
    return m_owner != nullptr && m_owner->isMainList(this);
}

void OvPresetMgr::markIfInRange(int index)
{
    // Only raises the flag; the comparison waits for updateModifiedMark, so a burst of changes
    // costs one search. With first 0 and count 10, indices 0 to 9 count.
    if (index >= m_first && index < m_first + m_count)
        m_check = true;
}

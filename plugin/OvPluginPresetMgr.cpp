/*
 * Keeps the parameter values of two switchable settings, passes them to the host, and reconciles
 * the user presets shown in the editor with a file that other writers may change. An edit goes
 * from setParam into the current setting, then to the lists' marks, then to the host; undo and A/B
 * switching swap or pick a setting and resend it whole through applyCurrentSetting. On the file
 * side, m_lastRead holds the records as last seen in the file, and each list entry carries an
 * origin index into it. Comparing the two tells local edits from foreign ones, so m_lastRead, the
 * origins and m_stamp have to be updated together, which takeRecords does.
 */
#include "plugin/OvPluginPresetMgr.h"

#include "engine/base/OvLog.h"
#include "engine/fx/FxUIParam.h"
#include "plugin/OvEnvironment.h"
#include "plugin/OvParameter.h"
#include "plugin/OvPresetChangeMgr.h"
#include "plugin/OvPresetMgr.h"
#include "plugin/OvProcessor.h"
#include "plugin/core/PresetText.h"
#include "plugin/core/ProductDesc.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace
{

const char* const kTag = "OvPresetMgr";

int productVersion(const ProductDesc& desc)
{
    return desc.numProductInfo > 0 ? desc.productInfo[0].version : 0;
}

// A record of the product named like factory preset 0, with its values.
PresetRecord* makeFactoryZeroSetting(const ProductDesc& desc)
{
    const char* name = desc.numFactoryPresets > 0 ? desc.factoryPresets[0].name : "";
    // The record has room for the product's parameters even when there is no factory preset; its
    // name is then empty and no values are copied into it.
    PresetRecord* record = PresetRecordCreate(name, desc.name, productVersion(desc), desc.numParams);
    if (record != nullptr && desc.numFactoryPresets > 0)
        PresetRecordSetValues(desc.factoryPresets[0].values, record);
    return record;
}

} // namespace

// Runs when the last shared_ptr to the settings goes. The processor's slot holds one, so closing
// an editor does not end up here while that slot is still filled.
OvPresetSettings::~OvPresetSettings()
{
    for (int k = 0; k < 2; ++k)
    {
        PresetRecordFree(setting[k]);
        PresetRecordFree(undo[k]);
    }
}

OvPluginPresetMgr::OvPluginPresetMgr(OvProcessor& processor, juce::AudioProcessorEditor* editor)
    : m_processor(processor), m_editor(editor), m_product(&kProductDesc)
{
    m_presetFile = getPresetTextFile(m_product->name);
    std::shared_ptr<void>& slot = processor.presetSettingsSlot();
    // Only the first manager of an instance builds the settings. A later one finds the slot filled
    // and carries on with the values, undo copies and A/B choice left by the one before.
    if (slot == nullptr)
    {
        auto settings = std::make_shared<OvPresetSettings>();
        for (int k = 0; k < 2; ++k)
        {
            settings->setting[k] = makeFactoryZeroSetting(*m_product);
            settings->undo[k] = PresetRecordClone(settings->setting[k]);
        }
        // A shared_ptr<void> made from a typed one keeps the original deleter, so
        // ~OvPresetSettings still runs although the slot does not know the type. The cast below
        // relies on the slot holding nothing but an OvPresetSettings.
        slot = settings;
    }
    m_settings = std::static_pointer_cast<OvPresetSettings>(slot);
    m_spare = PresetRecordCreate("", m_product->name, productVersion(*m_product), 0);
    if (OvPresetChangeMgr* changes = processor.getPresetChangeMgr())
        changes->addChangeListener(this);
    // Comes after m_settings is filled, because beginEdit and setParam dereference it as soon as
    // the processor reports an edit.
    processor.setParamEditIFace(this);
}

OvPluginPresetMgr::~OvPluginPresetMgr()
{
    if (OvPresetChangeMgr* changes = m_processor.getPresetChangeMgr())
        changes->removeChangeListener(this);
    // If another manager has registered itself since, its registration is left alone.
    if (m_processor.getParamEditIFace() == this)
        m_processor.setParamEditIFace(nullptr);
    // The lists are not owned here and may outlive the manager, so they have to drop their pointer
    // to it.
    for (OvPresetMgr* list : m_lists)
        list->setOwner(nullptr);
    m_lists.clear();
    PresetRecordFree(m_spare);
}

// Copies the current setting before the edit changes it, which is the state Undo returns to. It
// has to run ahead of the first setParam of an edit; the other setting's undo copy is untouched.
void OvPluginPresetMgr::beginEdit()
{
    m_editing = true;
    const int c = m_settings->current;
    PresetRecordCloneInto(m_settings->setting[c], &m_settings->undo[c]);
}

void OvPluginPresetMgr::setParam(int index, float plainValue, bool quiet)
{
    PresetRecord* setting = getCurrentSetting();
    if (index < 0 || index >= m_product->numParams || setting == nullptr || index >= setting->numparam)
        return;
    const float held = setting->values[index];
    // An unchanged value leaves the marks alone. NaN on either side counts as a change, so writing
    // NaN over NaN marks the lists again.
    if (held != plainValue || std::isnan(held) || std::isnan(plainValue))
    {
        setting->values[index] = plainValue;
        for (OvPresetMgr* list : m_lists)
            list->markIfInRange(index);
    }
    // The host is told even if the setting already held the value. The setting keeps the value as
    // given, while sendParamToHost clamps what the host receives.
    if (!quiet)
        sendParamToHost(index, plainValue);
}

void OvPluginPresetMgr::endEdit()
{
    m_editing = false;
}

void OvPluginPresetMgr::changeListenerCallback(juce::ChangeBroadcaster*)
{
    if (OvLogGetLevel() >= OvLogLevelDebug)
        OvLogDebug(kTag, "changeListenerCallback");
    // The broadcast reaches the saver too, after save() has returned, and commitUserPresets has
    // already read the file back. The flag is used up here so that the next message, from another
    // manager's save, does reload.
    if (m_justSaved)
    {
        m_justSaved = false;
        return;
    }
    reloadUserPresets();
}

void OvPluginPresetMgr::sendParamToHost(int index, float plainValue)
{
    if (index < 0 || index >= m_processor.getNumParams())
        return;
    OvParameter* parameter = m_processor.getOvParameter(index);
    if (parameter == nullptr)
        return;
    if (const FxUIParam* row = parameter->getRow())
    {
        // Replaced before the clamp, since comparisons with NaN are false and std::min and
        // std::max would give no dependable result.
        if (!std::isfinite(plainValue))
            plainValue = row->GetDefault();
        const float low = row->min.load(std::memory_order_relaxed);
        const float high = row->max.load(std::memory_order_relaxed);
        // A row may run downwards, so the limits are sorted first. With min 1, max 0 and a value
        // of 3, the range becomes 0 to 1 and the value 1.
        plainValue = std::min(std::max(plainValue, std::min(low, high)), std::max(low, high));
    }
    else if (!std::isfinite(plainValue))
    {
        // Without a row there is no default to fall back on, so the parameter keeps its present
        // value.
        return;
    }
    parameter->setValueAsHostEdit(parameter->normalise(plainValue));
}

void OvPluginPresetMgr::applyCurrentSetting()
{
    // Nothing at all happens without a full set of host parameters: no values sent, no marks
    // refreshed, no callback.
    if (!hasHostParameters())
        return;
    const PresetRecord* setting = getCurrentSetting();
    // Stops at the shorter of the two counts; a record with fewer values leaves the remaining host
    // parameters as they are.
    for (int i = 0; i < m_product->numParams && i < setting->numparam; ++i)
        sendParamToHost(i, setting->values[i]);
    resetListNames();
    if (onPresetChanged)
        onPresetChanged(1);
}

void OvPluginPresetMgr::selectA()
{
    // Choosing the setting already in use sends nothing, which spares the host a round of edits
    // for every parameter.
    if (m_settings->current != 0)
    {
        m_settings->current = 0;
        applyCurrentSetting();
    }
}

void OvPluginPresetMgr::selectB()
{
    if (m_settings->current != 1)
    {
        m_settings->current = 1;
        applyCurrentSetting();
    }
}

void OvPluginPresetMgr::toggleAB()
{
    m_settings->current = 1 - m_settings->current;
    applyCurrentSetting();
}

void OvPluginPresetMgr::copyToOtherSetting()
{
    const int c = m_settings->current;
    // The other setting's undo copy is not refreshed here, so Undo after switching to it swaps in
    // whatever that copy held before.
    PresetRecordCloneInto(m_settings->setting[c], &m_settings->setting[1 - c]);
}

void OvPluginPresetMgr::Undo()
{
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kTag, "Undo");
    const int c = m_settings->current;
    // A swap rather than a copy, so a second Undo acts as redo. With 0.5 in the setting and 0.2 in
    // the undo copy, the first call gives 0.2 and the next 0.5 again. The whole record moves, its
    // name included.
    std::swap(m_settings->setting[c], m_settings->undo[c]);
    applyCurrentSetting();
}

// Unlike beginEdit, this takes both settings, so either one can return to this point after a
// switch.
void OvPluginPresetMgr::snapshotUndo()
{
    for (int k = 0; k < 2; ++k)
        PresetRecordCloneInto(m_settings->setting[k], &m_settings->undo[k]);
}

void OvPluginPresetMgr::setBypass(bool bypass)
{
    const int index = m_product->enableParamIndex;
    OvParameter* enable =
        index >= 0 && index < m_processor.getNumParams() ? m_processor.getOvParameter(index) : nullptr;
    if (enable == nullptr)
        return;
    juce::AudioProcessorParameter* hostBypass = m_processor.getBypassParameter();
    // The parameter says "enabled", so bypass maps to 0 and normal running to 1.
    const float n = enable->normalise(bypass ? 0.0f : 1.0f);
    // Both gestures are open before either value moves and close in reverse order, so the host
    // sees the two changes as one overlapping action.
    enable->beginChangeGesture();
    if (hostBypass != nullptr)
        hostBypass->beginChangeGesture();
    enable->setValue(n);
    enable->sendValueChangedMessageToListeners(n);
    // The host's bypass parameter is not set here. Its value is read after the enable parameter
    // has changed, and that reading is what listeners are told.
    if (hostBypass != nullptr)
        hostBypass->sendValueChangedMessageToListeners(hostBypass->getValue());
    if (hostBypass != nullptr)
        hostBypass->endChangeGesture();
    enable->endChangeGesture();
}

bool OvPluginPresetMgr::isBypassed() const
{
    const int index = m_product->enableParamIndex;
    OvParameter* enable = index >= 0 ? m_processor.getOvParameter(index) : nullptr;
    // A product without an enable parameter counts as not bypassed.
    return enable != nullptr && enable->getValue() == 0.0f;
}

// The title is fixed, so this suits failed writes; reading and importing call tellUser with titles
// of their own.
void OvPluginPresetMgr::fileError(const juce::String& what)
{
    if (OvLogGetLevel() >= OvLogLevelError)
        OvLogError(kTag, "%s", what.toRawUTF8());
    tellUser("Presets not saved", what);
}

void OvPluginPresetMgr::tellUser(const juce::String& title, const juce::String& why)
{
    if (onFileError)
        onFileError(title, why);
}

// A three-way merge of the last read records, the main list and the file as it is now. Say A, B, C
// were read, B was deleted here and D added, and the file now holds A, B, C, E: the result is A,
// C, D, E. B is paired with a last read record and so is not taken for a foreign addition, which
// keeps the deletion. The result borrows its records from the list and from now, so both must
// outlive it.
std::vector<OvPluginPresetMgr::Merged>
OvPluginPresetMgr::mergeWithFile(const std::vector<const PresetRecord*>& now) const
{
    // Pair what this manager last read with what the file holds now: the rest of the file is what others
    // wrote meanwhile.
    std::unordered_map<std::string, std::vector<int>> nowByKey;
    // Filled backwards so that back() yields the lowest index. Equal records at 0 and 3 are stored
    // as 3, 0 and are paired in file order, each file record at most once.
    for (int j = static_cast<int>(now.size()); j-- > 0;)
        nowByKey[OvPresetRecordKey(now[static_cast<size_t>(j)])].push_back(j);
    std::vector<bool> nowTaken(now.size(), false);
    std::vector<int> lastToNow(m_lastRead.size(), -1);
    for (size_t k = 0; k < m_lastRead.size(); ++k)
    {
        auto found = nowByKey.find(OvPresetRecordKey(m_lastRead[k].get()));
        if (found == nowByKey.end() || found->second.empty())
            continue;
        lastToNow[k] = found->second.back();
        nowTaken[static_cast<size_t>(found->second.back())] = true;
        found->second.pop_back();
    }

    std::vector<Merged> result;
    std::unordered_set<std::string> held;
    if (!m_lists.isEmpty())
    {
        const OvPresetMgr* main = m_lists[0];
        const auto& users = main->userPresetList();
        const auto& origins = main->userPresetOrigins();
        for (int u = 0; u < users.size(); ++u)
        {
            const int origin = origins[u];
            const bool known = origin >= 0 && origin < static_cast<int>(m_lastRead.size());
            // -1 covers two cases: a preset created here, and one whose file record has gone or
            // changed. The check below needs known to tell them apart.
            const int fileIndex = known ? lastToNow[static_cast<size_t>(origin)] : -1;
            // A preset this manager left as it read it, which another writer has removed or changed since:
            // their edit stands.
            if (known && fileIndex < 0 &&
                OvPresetRecordsEqual(users[u], m_lastRead[static_cast<size_t>(origin)].get()))
                continue;
            // A preset edited here is kept even if its file record changed as well; the foreign
            // version is then appended below, so both survive.
            result.push_back({users[u], fileIndex});
            held.insert(OvPresetRecordKey(users[u]));
        }
    }
    // Unpaired file records came from other writers. The insert into held also drops one that
    // equals a preset already kept or appended.
    for (size_t j = 0; j < now.size(); ++j)
        if (!nowTaken[j] && held.insert(OvPresetRecordKey(now[j])).second)
            result.push_back({now[j], static_cast<int>(j)});
    return result;
}

bool OvPluginPresetMgr::isUserPresetSaved(int u) const
{
    if (m_lists.isEmpty() || u < 0 || u >= m_lists[0]->getNumUserPresets())
        return false;
    const int origin = m_lists[0]->userPresetOrigins()[u];
    // Origin -1, a preset not yet in the file, fails the first test before it can be used as an
    // index.
    return origin >= 0 && origin < static_cast<int>(m_lastRead.size()) &&
           OvPresetRecordsEqual(m_lists[0]->userPresetList()[u],
                                m_lastRead[static_cast<size_t>(origin)].get());
}

bool OvPluginPresetMgr::hasUnsavedEdits() const
{
    if (m_lists.isEmpty())
        return false;
    const OvPresetMgr* main = m_lists[0];
    if (main->getNumUserPresets() != static_cast<int>(m_lastRead.size()))
        return true; // added or deleted
    // Equal counts are not enough: two swapped presets have origins 1 and 0, and a deletion plus
    // an addition also leaves the count unchanged.
    for (int u = 0; u < main->getNumUserPresets(); ++u)
        if (main->userPresetOrigins()[u] != u || !isUserPresetSaved(u))
            return true; // moved or changed
    return false;
}

// Stores the file's own records as last read but gives the list the merged ones. Edits not yet in
// the file therefore still differ from m_lastRead and are found again by hasUnsavedEdits and the
// next merge.
void OvPluginPresetMgr::takeRecords(const OvPresetFileContents& contents, const std::vector<Merged>& merged)
{
    // Copies first: merged may point into the list that is replaced below.
    juce::Array<PresetRecord*> copies;
    // Filled only along with a successful copy, so origins[i] belongs to copies[i] even when a
    // clone fails.
    juce::Array<int> origins;
    for (const Merged& entry : merged)
        if (PresetRecord* copy = PresetRecordClone(entry.record))
        {
            copies.add(copy);
            origins.add(entry.fileIndex);
        }
    m_lastRead.clear();
    for (const PresetRecord* record : contents.records())
        m_lastRead.emplace_back(PresetRecordClone(record));
    m_stamp = contents.stamp;
    // The copies pass to the main list further down; with no list to take them they are freed
    // here.
    if (m_lists.isEmpty())
    {
        for (PresetRecord* record : copies)
            PresetRecordFree(record);
        return;
    }
    OvPresetMgr* main = m_lists[0];
    // Replacing the presets can shift their positions, so the selection is noted before and looked
    // up again after.
    main->rememberCurrentPreset();
    main->setUserPresets(copies, origins);
    main->findRememberedPreset();
}

// Gives record j origin j, the state in which hasUnsavedEdits finds nothing to save.
void OvPluginPresetMgr::takeFileRecords(const OvPresetFileContents& contents)
{
    std::vector<Merged> asRead;
    const std::vector<const PresetRecord*> records = contents.records();
    for (size_t j = 0; j < records.size(); ++j)
        asRead.push_back({records[j], static_cast<int>(j)});
    takeRecords(contents, asRead);
}

bool OvPluginPresetMgr::commitUserPresets()
{
    const juce::String path = m_presetFile.getFullPathName();
    m_presetFile.getParentDirectory().createDirectory();
    // Held until the method returns, so reading, merging, writing and reading back form one step
    // for writers that take the same lock.
    OvPresetFileLock lock(m_presetFile);
    if (!lock.isLocked())
    {
        fileError("cannot write preset file " + path + ": " + juce::String(lock.getError()));
        return false;
    }

    OvPresetFileContents fresh;
    OvPresetFileRead(m_presetFile, *m_product, fresh);
    if (fresh.unreadable)
    {
        fileError("cannot write preset file " + path + ": the file there cannot be read (" +
                  juce::String(fresh.message) + "), so it is left as it is");
        return false;
    }
    // Part of the file could not be understood and rewriting may lose it, so a copy is put aside
    // first. The stamp of the copied version is remembered, so repeated saves against the same
    // file do not pile up copies.
    if (fresh.readError && fresh.stamp != m_copiedAsideStamp)
    {
        const juce::File copy = OvPresetFileCopyAside(m_presetFile);
        if (copy == juce::File())
        {
            fileError("cannot write preset file " + path +
                      ": it has a read error and cannot be copied aside");
            return false;
        }
        m_copiedAsideStamp = fresh.stamp;
        if (OvLogGetLevel() >= OvLogLevelError)
            OvLogError(kTag, "preset file %s has a read error (%s): copied to %s before rewriting it",
                       path.toRawUTF8(), fresh.message.c_str(), copy.getFullPathName().toRawUTF8());
    }

    std::vector<const PresetRecord*> result;
    // The pointers lead into fresh and the main list, neither of which may change until the text
    // has been composed.
    for (const Merged& entry : mergeWithFile(fresh.records()))
        result.push_back(entry.record);
    std::string error;
    if (!OvPresetFileWriteAtomically(m_presetFile, OvPresetFileCompose(fresh, result), error))
    {
        fileError("cannot write preset file " + path + ": " + juce::String(error));
        return false;
    }
    // Reading the file back sets m_lastRead and m_stamp to what is now on disk. Without this,
    // checkPresetFile would take this write for somebody else's change.
    OvPresetFileContents written;
    OvPresetFileRead(m_presetFile, *m_product, written);
    takeFileRecords(written);
    return true;
}

// The flag is raised before the broadcast, and after a failed write too, so the message does not
// make this manager reload. Its unsaved presets stay in the list with their origins.
bool OvPluginPresetMgr::save()
{
    const bool saved = commitUserPresets();
    // The others are told either way: a failed save leaves them a file they can read again.
    m_justSaved = true;
    if (OvPresetChangeMgr* changes = m_processor.getPresetChangeMgr())
        changes->sendChangeMessage();
    return saved;
}

// An export with no link to the shared file: it composes from empty contents, merges nothing, and
// leaves m_lastRead and the stamp alone, so unsaved edits remain unsaved.
bool OvPluginPresetMgr::writePresetFile(const juce::File& path)
{
    std::vector<const PresetRecord*> records;
    if (!m_lists.isEmpty())
        for (const PresetRecord* record : m_lists[0]->userPresetList())
            records.push_back(record);
    std::string error;
    if (!OvPresetFileWriteAtomically(path, OvPresetFileCompose(OvPresetFileContents(), records), error))
    {
        fileError("cannot write preset file " + path.getFullPathName() + ": " + juce::String(error));
        return false;
    }
    return true;
}

int OvPluginPresetMgr::loadPresetFile(const juce::File& path)
{
    const juce::String name = path.getFullPathName();
    OvPresetFileContents contents;
    OvPresetFileRead(path, *m_product, contents);
    if (contents.readError && OvLogGetLevel() >= OvLogLevelError)
        OvLogError(kTag, "error reading preset file %s:\n%s", name.toRawUTF8(), contents.message.c_str());
    if (!contents.opened)
    {
        const juce::String why =
            contents.unreadable ? juce::String(contents.message) : "cannot open " + name + ": no such file";
        if (OvLogGetLevel() >= OvLogLevelError)
            OvLogError(kTag, "cannot import %s: %s", name.toRawUTF8(), why.toRawUTF8());
        tellUser("Presets not imported", why);
        resetListNames();
        return -1;
    }
    const std::vector<const PresetRecord*> records = contents.records();
    if (records.empty())
    {
        tellUser("Presets not imported",
                 name + " holds no preset of " + juce::String(m_product->name) +
                     (contents.readError ? " that can be read (" + juce::String(contents.message) + ")"
                                         : juce::String()));
        resetListNames();
        return 0;
    }
    if (m_lists.isEmpty())
        return 0;
    OvPresetMgr* main = m_lists[0];
    // Also catches repeats inside the imported file: with Y in the list and X, X, Y in the file,
    // one preset is added.
    std::unordered_set<std::string> held;
    for (const PresetRecord* record : main->userPresetList())
        held.insert(OvPresetRecordKey(record));
    int added = 0;
    for (const PresetRecord* record : records)
    {
        if (!held.insert(OvPresetRecordKey(record)).second)
            continue;
        // The records belong to contents, which ends with this call, so the list is given a copy
        // of its own. The added presets are not selected.
        if (PresetRecord* copy = PresetRecordClone(record))
        {
            main->addUserPreset(copy, false);
            ++added;
        }
    }
    resetListNames();
    return added;
}

void OvPluginPresetMgr::reloadUserPresets()
{
    const juce::String path = m_presetFile.getFullPathName();
    OvPresetFileContents contents;
    OvPresetFileRead(m_presetFile, *m_product, contents);
    if (contents.unreadable)
    {
        // The presets shown stay as they are; a save refuses to replace the file.
        m_stamp = contents.stamp;
        if (OvLogGetLevel() >= OvLogLevelError)
            OvLogError(kTag, "cannot read preset file %s: %s", path.toRawUTF8(), contents.message.c_str());
        // The log gets every attempt, the user one message per version of the file. Taking over
        // the stamp above also stops the tick from retrying until the file changes again.
        if (contents.stamp != m_unreadableStamp)
        {
            m_unreadableStamp = contents.stamp;
            tellUser("Presets not read", juce::String(contents.message) +
                                             "\nYour user presets cannot be shown, and the file is not replaced.");
        }
        resetListNames();
        return;
    }
    // Once the file can be read, the earlier report is forgotten, so a later failure is shown
    // again.
    m_unreadableStamp = OvPresetFileStamp();
    if (contents.readError && OvLogGetLevel() >= OvLogLevelError)
        OvLogError(kTag, "error reading preset file %s:\n%s", path.toRawUTF8(), contents.message.c_str());
    // With local edits pending, the file is merged with them; taking its records alone would
    // discard presets that a failed save left behind.
    if (hasUnsavedEdits())
        takeRecords(contents, mergeWithFile(contents.records()));
    else
        takeFileRecords(contents);
    resetListNames();
}

// True means a reload was attempted, even if the file turned out to be unreadable.
bool OvPluginPresetMgr::checkPresetFile()
{
    if (OvPresetFileGetStamp(m_presetFile) == m_stamp)
        return false;
    reloadUserPresets();
    return true;
}

void OvPluginPresetMgr::resetListNames()
{
    clearSecondaryListNames();
    for (OvPresetMgr* list : m_lists)
        list->refreshMark();
}

// The file is looked at first, so the marks are worked out against the presets as reloaded.
void OvPluginPresetMgr::refreshModifiedMarks()
{
    checkPresetFile();
    for (OvPresetMgr* list : m_lists)
        list->updateModifiedMark();
}

bool OvPluginPresetMgr::saveAsNewPreset(const juce::String& name)
{
    const juce::String clean = sanitizeName(name);
    if (m_lists.isEmpty())
        return false;
    PresetRecord* record = PresetRecordCreate(clean.toRawUTF8(), m_product->name, productVersion(*m_product),
                                              m_product->numParams);
    if (record == nullptr)
        return false;
    PresetRecordCopyValues(getCurrentSetting(), record);
    // The preset must be in the main list before save(), which writes from that list. If the save
    // fails, the preset stays there as unsaved, so false does not mean that nothing was added.
    m_lists[0]->addUserPreset(record, true);
    return save();
}

bool OvPluginPresetMgr::saveOverCurrentPreset()
{
    return !m_lists.isEmpty() && m_lists[0]->saveOverCurrent();
}

// Order matters: the first list added becomes the main one, which holds the user presets that are
// saved and merged. No file is read here; presets arrive with the next reload.
void OvPluginPresetMgr::addList(OvPresetMgr* list)
{
    if (list == nullptr)
        return;
    m_lists.add(list);
    list->setOwner(this);
}

void OvPluginPresetMgr::clearSecondaryListNames()
{
    // Starts at 1 because the main list shows the current setting's name, which has to stay.
    for (int i = 1; i < m_lists.size(); ++i)
        m_lists[i]->clearDisplayName();
}

juce::String OvPluginPresetMgr::sanitizeName(const juce::String& name)
{
    // The limit is in bytes and depends on the product's name, version and parameter count. A name
    // with multi-byte UTF-8 letters therefore fits fewer characters.
    const size_t maxBytes =
        PresetNameMaxBytes(kProductDesc.name, productVersion(kProductDesc), kProductDesc.numParams);
    char out[kPresetLineMax + 1];
    PresetNameSanitize(name.toRawUTF8(), out, sizeof(out), maxBytes);
    return juce::String::fromUTF8(out);
}

bool OvPluginPresetMgr::isModified() const
{
    return !m_lists.isEmpty() && m_lists[0]->isModified();
}

bool OvPluginPresetMgr::canSaveOverCurrent() const
{
    return !m_lists.isEmpty() && m_lists[0]->canSaveOverCurrent();
}

juce::String OvPluginPresetMgr::getCurrentSettingName() const
{
    return juce::String::fromUTF8(PresetRecordGetName(getCurrentSetting()));
}

juce::StringArray OvPluginPresetMgr::getFactoryPresetNames() const
{
    return m_lists.isEmpty() ? juce::StringArray() : m_lists[0]->getFactoryPresetNames();
}

juce::StringArray OvPluginPresetMgr::getUserPresetNames() const
{
    return m_lists.isEmpty() ? juce::StringArray() : m_lists[0]->getUserPresetNames();
}

void OvPluginPresetMgr::selectPreset(int i)
{
    if (!m_lists.isEmpty())
        m_lists[0]->selectPreset(i);
}

void OvPluginPresetMgr::nextPreset()
{
    if (!m_lists.isEmpty())
        m_lists[0]->nextPreset();
}

void OvPluginPresetMgr::prevPreset()
{
    if (!m_lists.isEmpty())
        m_lists[0]->prevPreset();
}

bool OvPluginPresetMgr::hasHostParameters() const
{
    const int count = m_product->numParams;
    return count > 0 && m_processor.getNumParams() >= count &&
           m_processor.getParamRow(count - 1) != nullptr && m_processor.getOvParameter(count - 1) != nullptr;
}

// Renames whichever of A and B is current; the other setting and the undo copies keep their names.
void OvPluginPresetMgr::setCurrentSettingName(const char* name)
{
    PresetRecordSetName(getCurrentSetting(), name);
}

/*
 * Stands in for the mail program behind the interfaces of OutlookAutomation.h, so an import can
 * run without the real one. A test fills the public fields of FakeOutlook, its two folders and
 * their items, then hands the object to the import, which walks from application to namespace to
 * default folder to item. Values come back as stored, and each fault is a flag, a set of names or
 * a counter that the answering method checks. The getters are const, as in the interfaces, so the
 * counters and the log they change are mutable.
 */
#pragma once
// The mail program in memory, for the imports: folders of items whose properties are plain
// values, with faults to inject: a property that fails, an item of another class, a folder that
// stops answering after some fetches, a program that does not start.
#include "exchange/OutlookAutomation.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kvtest {

// Puts the failing name into the text, so a refused Email1Address reads "Email1Address failed" and
// a test can find that text again in the message the import shows.
inline kv::OutlookError FakeError(const std::string& what)
{
    return {-2147352567, QString::fromStdString(what) + QStringLiteral(" failed")};
}

class FakePattern final : public kv::OutlookRecurrencePattern {
public:
    std::map<std::string, QVariant> properties;

    kv::OutlookResult<QVariant> Property(std::string_view name) const override
    {
        const auto it = properties.find(std::string(name));
        // A name the test left out is an error here, where FakeItem answers with an empty string;
        // a pattern must hold each property the import is meant to read.
        if (it == properties.end())
            return FakeError(std::string(name));
        return it->second;
    }
};

class FakeItem final : public kv::OutlookItem {
public:
    kv::OutlookItemClass itemClass = kv::OutlookItemClass::Appointment;
    std::map<std::string, QVariant> properties;
    std::set<std::string> failing; // reading these fails
    std::shared_ptr<FakePattern> pattern;

    FakeItem& Set(const std::string& name, QVariant value)
    {
        // A second Set of the same name replaces the value, so a test can start from a helper's
        // defaults and change single properties.
        properties[name] = std::move(value);
        return *this;
    }

    kv::OutlookItemClass Class() const override { return itemClass; }
    kv::OutlookResult<QVariant> Property(std::string_view name) const override
    {
        const std::string key(name);
        // Checked before the lookup, so a property can fail even though a helper has already given
        // it a value.
        if (failing.count(key))
            return FakeError(key);
        const auto it = properties.find(key);
        // Properties a test leaves out read as the program's empty values.
        if (it == properties.end())
            return QVariant(QString());
        return it->second;
    }
    kv::OutlookResult<std::shared_ptr<const kv::OutlookRecurrencePattern>>
    GetRecurrencePattern() const override
    {
        if (!pattern)
            return FakeError("GetRecurrencePattern");
        return std::shared_ptr<const kv::OutlookRecurrencePattern>(pattern);
    }
};

class FakeFolder final : public kv::OutlookFolder {
public:
    std::vector<std::shared_ptr<FakeItem>> items;
    std::vector<std::shared_ptr<FakeFolder>> folders;
    mutable int itemFetchesLeft = -1; // after this many item fetches the folder is gone; -1 never
    bool countFails = false;
    mutable int subfolderReads = 0;

    std::shared_ptr<FakeItem> Add(kv::OutlookItemClass itemClass)
    {
        items.push_back(std::make_shared<FakeItem>());
        items.back()->itemClass = itemClass;
        return items.back();
    }

    kv::OutlookResult<int> ItemCount() const override
    {
        if (countFails)
            return FakeError("Count");
        return static_cast<int>(items.size());
    }
    kv::OutlookResult<std::shared_ptr<const kv::OutlookItem>> Item(int number) const override
    {
        // The counter stays at 0 once it gets there, so each later fetch fails too: with 2, the
        // first two calls deliver and the third and those after it get the error. ItemCount
        // ignores the counter and still reports the full number.
        if (itemFetchesLeft == 0)
            return kv::OutlookError{-2147221233, QStringLiteral("The folder was deleted.")};
        if (itemFetchesLeft > 0)
            --itemFetchesLeft;
        // Numbers start at 1, so number 1 is items[0], and 0 is an error.
        if (number < 1 || number > static_cast<int>(items.size()))
            return FakeError("Item");
        return std::shared_ptr<const kv::OutlookItem>(items[static_cast<std::size_t>(number - 1)]);
    }
    kv::OutlookResult<int> FolderCount() const override
    {
        ++subfolderReads;
        return static_cast<int>(folders.size());
    }
    kv::OutlookResult<std::shared_ptr<const kv::OutlookFolder>> Folder(int number) const override
    {
        ++subfolderReads;
        if (number < 1 || number > static_cast<int>(folders.size()))
            return FakeError("Folder");
        return std::shared_ptr<const kv::OutlookFolder>(
            folders[static_cast<std::size_t>(number - 1)]);
    }
};

// Plays three of the program's objects at once and returns itself through shared_from_this, so it
// must be owned by a shared_ptr; on a plain local object that call throws std::bad_weak_ptr.
class FakeOutlook final : public kv::OutlookAutomation,
                          public kv::OutlookApplication,
                          public kv::OutlookNameSpace,
                          public std::enable_shared_from_this<FakeOutlook> {
public:
    bool installed = true;
    bool starts = true;
    bool folderFails = false;
    std::shared_ptr<FakeFolder> calendar = std::make_shared<FakeFolder>();
    std::shared_ptr<FakeFolder> contacts = std::make_shared<FakeFolder>();
    mutable std::vector<int> foldersAsked;

    bool IsInstalled() const override { return installed; }
    kv::OutlookResult<std::shared_ptr<const kv::OutlookApplication>> CreateApplication() override
    {
        if (!starts)
            return kv::OutlookError{429, QStringLiteral("Can't create object")};
        return std::shared_ptr<const kv::OutlookApplication>(shared_from_this());
    }
    kv::OutlookResult<std::shared_ptr<const kv::OutlookNameSpace>>
    GetNamespace(const QString& type) const override
    {
        if (type != QStringLiteral("MAPI"))
            return FakeError("GetNamespace");
        return std::shared_ptr<const kv::OutlookNameSpace>(shared_from_this());
    }
    kv::OutlookResult<std::shared_ptr<const kv::OutlookFolder>>
    GetDefaultFolder(int folderType) const override
    {
        // Logged before the fault is checked, so a refused request is on record as well.
        foldersAsked.push_back(folderType);
        if (folderFails)
            return FakeError("GetDefaultFolder");
        if (folderType == kv::OutlookCalendarFolder)
            return std::shared_ptr<const kv::OutlookFolder>(calendar);
        if (folderType == kv::OutlookContactsFolder)
            return std::shared_ptr<const kv::OutlookFolder>(contacts);
        return FakeError("GetDefaultFolder");
    }
};

} // namespace kvtest

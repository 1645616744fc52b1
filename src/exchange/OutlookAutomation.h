#pragma once
// The mail program whose calendar and contacts the imports read, seen through the program's own
// interface: exactly the objects, calls and properties the two imports use of its automation
// interface, and nothing that writes to it.
//
//   OutlookAutomation   whether the program is installed; creating its application object
//   OutlookApplication  GetNamespace("MAPI")
//   OutlookNameSpace    GetDefaultFolder(9 calendar, 10 contacts)
//   OutlookFolder       its items and its subfolders, each counted from 1
//   OutlookItem         its class and its properties by name; an appointment's recurrence
//   OutlookRecurrencePattern  its properties by name
//
// Every call can fail with the automation error's number and description (OutlookResult). A
// property's value comes as the automation interface hands it over: dates as naive QDateTime,
// times of day as QTime, numbers as integers, flags as bool, texts as QString.
//
// This platform has no such program: SystemOutlook() reports it as not installed, so that the
// menu entries answer as on a machine without it. Tests supply an implementation in memory.
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace kv {

struct OutlookError {
    std::int32_t Number = 0;
    QString Description;
};

// The automation's "Type mismatch": an item of another class where a call wants a given one.
inline constexpr std::int32_t OutlookTypeMismatch = 13;

template <class T> class OutlookResult {
public:
    OutlookResult(T value) : value_(std::move(value)) {}
    OutlookResult(OutlookError error) : error_(std::move(error)) {}

    bool Ok() const { return value_.has_value(); }
    explicit operator bool() const { return Ok(); }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return &*value_; }
    const OutlookError& Error() const { return error_; }

private:
    std::optional<T> value_;
    OutlookError error_;
};

enum class OutlookItemClass { Appointment, Contact, Other };

class OutlookRecurrencePattern {
public:
    virtual ~OutlookRecurrencePattern() = default;
    virtual OutlookResult<QVariant> Property(std::string_view name) const = 0;
};

class OutlookItem {
public:
    virtual ~OutlookItem() = default;
    virtual OutlookItemClass Class() const = 0;
    virtual OutlookResult<QVariant> Property(std::string_view name) const = 0;
    // Appointments only.
    virtual OutlookResult<std::shared_ptr<const OutlookRecurrencePattern>>
    GetRecurrencePattern() const = 0;
};

class OutlookFolder {
public:
    virtual ~OutlookFolder() = default;
    virtual OutlookResult<int> ItemCount() const = 0;
    virtual OutlookResult<std::shared_ptr<const OutlookItem>> Item(int number) const = 0;
    virtual OutlookResult<int> FolderCount() const = 0;
    virtual OutlookResult<std::shared_ptr<const OutlookFolder>> Folder(int number) const = 0;
};

inline constexpr int OutlookCalendarFolder = 9;
inline constexpr int OutlookContactsFolder = 10;

class OutlookNameSpace {
public:
    virtual ~OutlookNameSpace() = default;
    virtual OutlookResult<std::shared_ptr<const OutlookFolder>>
    GetDefaultFolder(int folderType) const = 0;
};

class OutlookApplication {
public:
    virtual ~OutlookApplication() = default;
    virtual OutlookResult<std::shared_ptr<const OutlookNameSpace>>
    GetNamespace(const QString& type) const = 0;
};

class OutlookAutomation {
public:
    virtual ~OutlookAutomation() = default;
    // The registration that says the program is installed.
    virtual bool IsInstalled() const = 0;
    virtual OutlookResult<std::shared_ptr<const OutlookApplication>> CreateApplication() = 0;
};

// The implementation of this platform: never installed, never started.
OutlookAutomation& SystemOutlook();

} // namespace kv

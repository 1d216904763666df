// The user defaults: integer and text values in $XDG_CONFIG_HOME/tavrin/UserDefaults.json (else
// ~/.config/tavrin/), written atomically (temporary file, fsync, rename) under a lock on UserDefaults.json.lock.
// Readers need no lock: they see the old file or the new one, never half of one. A corrupt file reads as empty,
// is logged once and is replaced on the next write (a copy stays beside it as UserDefaults.json.corrupt). When a
// write fails, the values live on in memory for the rest of the process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class NSUserDefaults {
public:
    static NSUserDefaults& standardUserDefaults();
    // Defaults kept in another file (tests, and the read-only report mode).
    explicit NSUserDefaults(std::filesystem::path file);
    ~NSUserDefaults();
    NSUserDefaults(const NSUserDefaults&) = delete;
    NSUserDefaults& operator=(const NSUserDefaults&) = delete;

    // 0 when missing; a stored text is read as its leading number, a fraction is cut.
    int64_t integerForKey(std::string_view key) const;
    // Absent when missing or neither a text nor a number (a number is given as its text).
    std::optional<std::string> stringForKey(std::string_view key) const;
    void setInteger(int64_t value, std::string_view key);
    void setObject(const std::string& value, std::string_view key);
    void removeObjectForKey(std::string_view key);

    // Read, change and write the file under one lock, so that two processes lose no update.
    void update(const std::function<void(class NSUserDefaultsEditor&)>& change);

    // When read-only, writes change the values seen by this process but never the file.
    void setReadOnly(bool readOnly);
    const std::filesystem::path& file() const { return file_; }

    struct Impl;

private:
    std::filesystem::path file_;
    Impl* impl_;
};

class NSUserDefaultsEditor {
public:
    virtual ~NSUserDefaultsEditor() = default;
    virtual int64_t integerForKey(std::string_view key) const = 0;
    virtual std::optional<std::string> stringForKey(std::string_view key) const = 0;
    // The stored value when it is a whole number that fits in 64 bits; nothing for a text, a fraction, a flag or
    // a missing key (integerForKey would read each of those as some number).
    virtual std::optional<int64_t> wholeNumberForKey(std::string_view key) const = 0;
    virtual void setInteger(int64_t value, std::string_view key) = 0;
    virtual void setObject(const std::string& value, std::string_view key) = 0;
    virtual void removeObjectForKey(std::string_view key) = 0;
};

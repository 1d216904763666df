// libcurl, loaded with the module loader on the first transfer (the program does not link it, so a run that
// transfers nothing maps neither it nor its TLS stack), and one transfer handle owned as a value.
// Only the network worker (NetworkWorker.h) and the transports that fill in its transfers include this.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>
#include <utility>

// The entry points of libcurl this system uses; curl_global_init has run once before the table is handed out.
struct CurlLibrary {
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    const char* (*easy_strerror)(CURLcode);
    char* (*easy_escape)(CURL*, const char*, int);
    void (*free)(void*);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    CURLM* (*multi_init)();
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMcode (*multi_poll)(CURLM*, curl_waitfd*, unsigned int, int, int*);
    CURLMcode (*multi_wakeup)(CURLM*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    CURLMcode (*multi_cleanup)(CURLM*);

    // Loads libcurl once; nothing, with the reason in error (when given), when it or one of its entry points is
    // missing.
    static const CurlLibrary* load(std::string* error);
};

// One easy handle; cleaned up when the owner goes.
class CurlEasy {
public:
    // A fresh handle; nothing, with the reason in error, when libcurl cannot be loaded or gives no handle.
    static std::optional<CurlEasy> create(std::string* error);

    CurlEasy(CurlEasy&& other) noexcept : curl_(other.curl_), handle_(std::exchange(other.handle_, nullptr)) {}
    CurlEasy& operator=(CurlEasy&& other) noexcept {
        std::swap(curl_, other.curl_);
        std::swap(handle_, other.handle_);
        return *this;
    }
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;
    ~CurlEasy() {
        if (handle_) curl_->easy_cleanup(handle_);
    }

    template <typename Value>
    CURLcode set(CURLoption option, Value value) {
        return curl_->easy_setopt(handle_, option, value);
    }
    template <typename Value>
    CURLcode info(CURLINFO item, Value* value) const {
        return curl_->easy_getinfo(handle_, item, value);
    }
    // The error text of a failed transfer: the handle's error buffer when filled, else libcurl's text for the code,
    // without a trailing line break.
    std::string errorText(CURLcode code, const char* errorBuffer) const;

    CURL* handle() const { return handle_; }
    const CurlLibrary& library() const { return *curl_; }

private:
    CurlEasy(const CurlLibrary* curl, CURL* handle) : curl_(curl), handle_(handle) {}
    const CurlLibrary* curl_;
    CURL* handle_;
};

// A list of texts for options such as the mail recipients; freed when the owner goes.
class CurlTextList {
public:
    explicit CurlTextList(const CurlLibrary& curl) : curl_(&curl) {}
    CurlTextList(const CurlTextList&) = delete;
    CurlTextList& operator=(const CurlTextList&) = delete;
    ~CurlTextList() {
        if (list_) curl_->slist_free_all(list_);
    }
    bool append(const std::string& text) {
        curl_slist* longer = curl_->slist_append(list_, text.c_str());
        if (!longer) return false;
        list_ = longer;
        return true;
    }
    curl_slist* get() const { return list_; }

private:
    const CurlLibrary* curl_;
    curl_slist* list_ = nullptr;
};

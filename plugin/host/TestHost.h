#pragma once
// A host for the filter plug-in, for tests and for trying the module by
// hand: it owns one document, fills a filter record the way an image editor
// does, serves the plug-in's requests for planes, selection and output
// through advanceState, offers handles, properties, descriptors, strings and
// colour services (Little CMS), and answers the abort, progress and colour
// picker calls from a script.
//
// One TestHost is active per process at a time (the host procedures are
// plain C functions that find it through a process-wide pointer); it must be
// used on one thread.

#include "plugin/HostApi.h"
#include "plugin/host/HostColorEngine.h"
#include "plugin/host/HostDocument.h"
#include "plugin/host/HostObjects.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace didora::testhost {

struct PickerAnswer {
    bool cancel = false;
    int16_t space = plugIncolorServicesRGBSpace;
    int16_t components[4] = {0, 0, 0, 0};
};

struct HostOptions {
    // What the record offers.
    bool bigDocument = true;
    bool basicSuite = true;
    std::set<std::string> missingSuites; ///< suite names the host refuses
    bool colorServices = true;
    bool displayPixels = true;
    bool handleProcs = true;
    bool bufferProcs = true;
    bool abortProc = true;
    bool progressProc = true;
    bool advanceState = true;
    bool propertyProcs = true;
    bool platformData = true;
    int32_t maxSpace = 0x5000000;
    HostRGBColor foreground{0xFFFF, 0x8000, 0x0000};
    HostRGBColor background{0x1000, 0x2000, 0x3000};
    int32_t plip = 0; ///< host property 'plip'
    int32_t liss = 0; ///< host property 'liss'
    std::vector<std::string> knownStringIds; ///< ids the action-control suite knows

    // Scripting and stored settings.
    std::optional<int16_t> playInfo;  ///< no descriptor parameters when empty
    std::optional<HostDescriptor> descriptor; ///< the recorded descriptor
    std::optional<std::vector<uint8_t>> parameters; ///< the parameters handle's bytes

    // Scripted answers.
    int16_t initialResult = 0;         ///< what *result holds when the plug-in is called
    int32_t abortFromCall = 0;         ///< abortProc answers true from this call on (1-based; 0 never)
    std::set<int32_t> abortOnCalls;    ///< or on exactly these calls
    int32_t abortAfterAdvances = 0;    ///< or once advanceState was called this often (0 never)
    std::deque<PickerAnswer> picker;   ///< colour picker answers, in order
    std::map<int32_t, int16_t> advanceFailures; ///< advanceState call (1-based) -> result

    /// Called as each selector call returns, with its result (timing runs).
    std::function<void(int16_t selector, int16_t result)> selectorReturned;
};

class TestHost {
public:
    TestHost(HostDocument document, HostOptions options);
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    /// One selector call. The host then writes back output the plug-in left
    /// in the output buffer and delivers the requests the plug-in left set.
    int16_t Call(FilterEntryProc entry, int16_t selector);
    /// A whole run as an image editor drives it: Prepare, Start, Continue
    /// while requests stay set (at most 1000 times), Finish; Start's failure
    /// ends the run (the plug-in finishes itself). Returns the results in
    /// call order.
    std::vector<std::pair<int16_t, int16_t>> RunFilter(FilterEntryProc entry);

    FilterRecord& Record() { return m_record; }
    HostDocument& Document() { return m_document; }
    HostOptions& Options() { return m_options; }
    BigDocumentStruct& BigDocument() { return m_big; }

    /// Events in order: "selector N", "advance ...", "progress D/T",
    /// "abort N -> B", "picker ...", "display ...", "property ...".
    const std::vector<std::string>& Trace() const { return m_trace; }
    const std::vector<std::pair<int32_t, int32_t>>& ProgressCalls() const { return m_progress; }
    int32_t AbortCalls() const { return m_abortCalls; }
    int32_t AdvanceCalls() const { return m_advanceCalls; }
    int32_t DisplayCalls() const { return m_displayCalls; }
    /// Suite acquisitions minus releases, by name (0 everywhere when balanced).
    const std::map<std::string, int32_t>& SuiteBalance() const { return m_suiteBalance; }
    int32_t SuiteAcquisitions() const { return m_suiteAcquisitions; }
    /// Values set through setPropertyProc, by key.
    const std::map<uint32_t, intptr_t>& SetProperties() const { return m_setProperties; }
    /// The parameters handle's bytes (empty without a handle).
    std::vector<uint8_t> ParametersBytes() const;
    /// The recorded descriptor, if the record holds one.
    std::optional<HostDescriptor> RecordedDescriptor() const;

    /// The host procedures (public for the C callbacks).
    HostErr Advance();
    HostBoolean Abort();
    void Progress(int32_t done, int32_t total);
    HostErr ColorServices(ColorServicesInfo* info);
    HostErr DisplayPixels(const HostPixelMap* source, const HostRect32* rect, int32_t row, int32_t col, void* ctx);
    HostErr GetProperty(uint32_t signature, uint32_t key, int32_t index, intptr_t* simple, HostHandle* complex);
    HostErr SetProperty(uint32_t signature, uint32_t key, int32_t index, intptr_t simple, HostHandle complex);
    int32_t AcquireSuite(const char* name, int32_t version, const void** suite);
    int32_t ReleaseSuite(const char* name, int32_t version);
    HostErr Convert8(int32_t source, int32_t target, HostColor8* colors, int16_t count);

    static TestHost* Current();

private:
    void FillRecord();
    Rect ReadRect(const HostRect16& small, const HostRect32& big) const;
    void CommitOutput();
    HostErr Deliver(bool fromPlugin);

    HostDocument m_document;
    HostOptions m_options;
    FilterRecord m_record{};
    BigDocumentStruct m_big{};
    HostDescriptorParameters m_descriptorParameters{};
    HostPlatformData m_platform{};
    PropertyProcs m_propertyProcs{};
    SPBasicSuite m_basic{};
    HostColorEngine m_colors;

    std::vector<uint8_t> m_in, m_out, m_mask;
    struct PendingOutput {
        Rect rect;
        int32_t lo = 0, hi = -1;
        int32_t rowBytes = 0;
    };
    std::optional<PendingOutput> m_pending;

    std::vector<std::string> m_trace;
    std::vector<std::pair<int32_t, int32_t>> m_progress;
    int32_t m_abortCalls = 0;
    int32_t m_advanceCalls = 0;
    int32_t m_displayCalls = 0;
    int32_t m_suiteAcquisitions = 0;
    std::map<std::string, int32_t> m_suiteBalance;
    std::map<uint32_t, intptr_t> m_setProperties;
};

} // namespace didora::testhost

/*
 * Plays the image editor's side of a filter run against one document held in memory. The
 * constructor registers the host in `current` and fills the record; the plug-in's calls arrive at
 * the C functions below, which pass them to that host. Pixels travel through Deliver, which copies
 * the requested areas into host buffers and notes the output area as pending, and CommitOutput,
 * which later copies the plug-in's pixels back into the document. Call runs one of the two after
 * each selector, and Advance does the same from inside the plug-in. Events are added to a trace as
 * they happen.
 */
#include "plugin/host/TestHost.h"

#include "image/core/FourCC.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace didora::testhost {

namespace {

// Not owned: the constructor sets it and the destructor clears it, so the callbacks below have to
// handle null.
TestHost* current = nullptr;

// Requests larger than this are refused as the host's out-of-memory.
constexpr int64_t kMaxRequestBytes = int64_t(1) << 30;

// Steps are byte distances between the starts of neighbouring pixels, so N may be smaller than
// either step; bytes between the copied parts stay untouched. Source and destination must not
// overlap.
template <size_t N>
void CopyStrided(uint8_t* to, int64_t toStep, const uint8_t* from, int64_t fromStep, int64_t count)
{
    for (int64_t i = 0; i < count; ++i)
        std::memcpy(to + i * toStep, from + i * fromStep, N);
}

/// Copies `count` pixels of `bytes` bytes each (some planes of a pixel),
/// stepping `toStep` and `fromStep` bytes from pixel to pixel: one fixed-size
/// copy a pixel for the usual sizes, as an editor copies a plane.
void CopyPixels(uint8_t* to, int64_t toStep, const uint8_t* from, int64_t fromStep, int64_t count, size_t bytes)
{
    switch (bytes) {
    case 1:
        return CopyStrided<1>(to, toStep, from, fromStep, count);
    case 2:
        return CopyStrided<2>(to, toStep, from, fromStep, count);
    case 3:
        return CopyStrided<3>(to, toStep, from, fromStep, count);
    case 4:
        return CopyStrided<4>(to, toStep, from, fromStep, count);
    case 6:
        return CopyStrided<6>(to, toStep, from, fromStep, count);
    case 8:
        return CopyStrided<8>(to, toStep, from, fromStep, count);
    // Other sizes, for example 12 bytes for three 32-bit samples, use a run-time length with the
    // same result.
    default:
        for (int64_t i = 0; i < count; ++i)
            std::memcpy(to + i * toStep, from + i * fromStep, bytes);
    }
}

// The procedure types carry no context argument, so each wrapper finds its host through `current`
// and reports a general error when there is none.
HostErr CAdvance()
{
    return current ? current->Advance() : hostGeneralErr;
}
// Without a host the answer is 0, which means carry on.
HostBoolean CAbort()
{
    return current ? current->Abort() : 0;
}
void CProgress(int32_t done, int32_t total)
{
    if (current)
        current->Progress(done, total);
}
HostErr CColorServices(ColorServicesInfo* info)
{
    return current ? current->ColorServices(info) : hostGeneralErr;
}
HostErr CDisplay(const HostPixelMap* s, const HostRect32* r, int32_t row, int32_t col, void* ctx)
{
    return current ? current->DisplayPixels(s, r, row, col, ctx) : hostGeneralErr;
}
HostErr CGetProperty(uint32_t sig, uint32_t key, int32_t index, intptr_t* simple, HostHandle* complex)
{
    return current ? current->GetProperty(sig, key, index, simple, complex) : hostGeneralErr;
}
HostErr CSetProperty(uint32_t sig, uint32_t key, int32_t index, intptr_t simple, HostHandle complex)
{
    return current ? current->SetProperty(sig, key, index, simple, complex) : hostGeneralErr;
}
int32_t CAcquire(const char* name, int32_t version, const void** suite)
{
    return current ? current->AcquireSuite(name, version, suite) : -1;
}
int32_t CRelease(const char* name, int32_t version)
{
    return current ? current->ReleaseSuite(name, version) : -1;
}
HostErr CConvert8(int32_t source, int32_t target, HostColor8* colors, int16_t count)
{
    return current ? current->Convert8(source, target, colors, count) : hostGeneralErr;
}
// Reports success with zero levels whatever channel is passed.
int32_t CCountLevels(void*, int32_t* count)
{
    if (count)
        *count = 0;
    return 0;
}

// Saturates rather than wraps: a width of 40000 becomes 32767, where a plain cast would turn
// negative. The exact values go into the 32-bit fields of the big document structure.
int16_t Clamp16(int32_t v)
{
    return static_cast<int16_t>(std::clamp<int32_t>(v, 0, 32767));
}

// The record's rectangles are ordered top, left, bottom, right, unlike Rect, which takes left
// first.
HostRect16 ToRect16(const Rect& r)
{
    return HostRect16{Clamp16(r.top), Clamp16(r.left), Clamp16(r.bottom), Clamp16(r.right)};
}

// Rounds a row length up to a multiple of four: 15 becomes 16, and 16 stays 16. Callers must
// therefore step by the row bytes, not by width times pixel size.
int64_t Pad4(int64_t n)
{
    return (n + 3) / 4 * 4;
}

std::string RectText(const Rect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

} // namespace

TestHost* TestHost::Current()
{
    return current;
}

// The check for another host comes before anything is registered, so a second host throws and
// leaves the first one in place.
TestHost::TestHost(HostDocument document, HostOptions options)
    : m_document(std::move(document)), m_options(std::move(options))
{
    if (current)
        throw std::logic_error("only one test host at a time");
    current = this;
    SetKnownStringIds(m_options.knownStringIds);
    FillRecord();
}

// Frees the handles the record holds now, which may be ones the plug-in stored there during the
// run.
TestHost::~TestHost()
{
    if (m_record.parameters)
        DisposeHandle(m_record.parameters);
    if (m_descriptorParameters.descriptor)
        DisposeHandle(m_descriptorParameters.descriptor);
    current = nullptr;
}

// Options that are off leave a null pointer in the record, which is how the plug-in sees that a
// service is absent. Several fields point at members of this object, so the record is only valid
// while the host lives and stays where it is.
void TestHost::FillRecord()
{
    const HostDocument& d = m_document;
    FilterRecord& f = m_record;
    f.abortProc = m_options.abortProc ? CAbort : nullptr;
    f.progressProc = m_options.progressProc ? CProgress : nullptr;
    if (m_options.parameters)
        f.parameters = HandleFromBytes(*m_options.parameters);
    // Sizes are stored vertical first, so height precedes width.
    f.imageSize = HostPoint16{Clamp16(d.height), Clamp16(d.width)};
    f.wholeSize = f.imageSize;
    f.planes = static_cast<int16_t>(d.PlaneCount());
    const Rect filter = d.EffectiveFilterRect();
    f.filterRect = ToRect16(filter);
    f.foreground = m_options.foreground;
    f.background = m_options.background;
    f.maxSpace = m_options.maxSpace;
    f.bufferSpace = 16 << 20;
    f.haveMask = d.selection ? 1 : 0;
    f.autoMask = 1;
    f.imageMode = d.ImageMode();
    // Rates are 16.16 fixed point; 0x10000 is 1.0, one sample for each pixel.
    f.inputRate = f.maskRate = 0x10000;
    f.advanceState = m_options.advanceState ? CAdvance : nullptr;
    f.colorServices = m_options.colorServices ? CColorServices : nullptr;
    f.displayPixels = m_options.displayPixels ? CDisplay : nullptr;
    f.handleProcs = m_options.handleProcs ? const_cast<HandleProcs*>(&HandleProcsTable()) : nullptr;
    f.bufferProcs = m_options.bufferProcs ? const_cast<BufferProcs*>(&BufferProcsTable()) : nullptr;
    m_propertyProcs = PropertyProcs{2, CGetProperty, CSetProperty};
    f.propertyProcs = m_options.propertyProcs ? &m_propertyProcs : nullptr;
    m_platform.hwnd = 0x5eed;
    f.platformData = m_options.platformData ? &m_platform : nullptr;
    f.depth = static_cast<int16_t>(d.depth);
    f.filterCase = d.FilterCase();
    f.inLayerPlanes = f.outLayerPlanes = static_cast<int16_t>(d.ColorPlanes());
    f.inTransparencyMask = f.outTransparencyMask = d.hasTransparency ? 1 : 0;
    f.inNonLayerPlanes = f.outNonLayerPlanes = 0;
    // A descriptor set in the options reaches the plug-in only when playInfo is set too.
    if (m_options.playInfo) {
        m_descriptorParameters.descriptorParametersVersion = 0;
        m_descriptorParameters.playInfo = *m_options.playInfo;
        if (m_options.descriptor)
            m_descriptorParameters.descriptor = HandleFromBytes(SerializeDescriptor(*m_options.descriptor));
        f.descriptorParameters = &m_descriptorParameters;
    }
    m_basic = SPBasicSuite{CAcquire, CRelease};
    f.sSPBasic = m_options.basicSuite ? &m_basic : nullptr;
    if (m_options.bigDocument) {
        // Starts at 0; the plug-in sets it to say that its requests are in the 32-bit rectangles,
        // and ReadRect follows that choice.
        m_big.PluginUsing32BitCoordinates = 0;
        m_big.imageSize32 = HostPoint32{d.height, d.width};
        m_big.wholeSize32 = m_big.imageSize32;
        m_big.filterRect32 = HostRect32{filter.top, filter.left, filter.bottom, filter.right};
        f.bigDocumentData = &m_big;
    }
}

// The one place that decides which set of rectangles counts. The flag is read afresh on each call,
// so the plug-in may switch during a run.
Rect TestHost::ReadRect(const HostRect16& small, const HostRect32& big) const
{
    if (m_record.bigDocumentData && m_big.PluginUsing32BitCoordinates)
        return Rect(big.left, big.top, big.right, big.bottom);
    return Rect(small.left, small.top, small.right, small.bottom);
}

// After a successful Start or Continue with an input or output area set, the request is delivered;
// in other cases only pending output is written back. A mask area alone does not count as a
// request here.
int16_t TestHost::Call(FilterEntryProc entry, int16_t selector)
{
    m_trace.push_back("selector " + std::to_string(selector));
    // The plug-in sees this value on entry, and it is also the result if the plug-in never writes
    // one.
    int16_t result = m_options.initialResult;
    intptr_t data = 0;
    entry(selector, &m_record, &data, &result);
    const bool requests = !ReadRect(m_record.inRect, m_big.inRect32).IsEmpty() ||
                          !ReadRect(m_record.outRect, m_big.outRect32).IsEmpty();
    if ((selector == filterSelectorStart || selector == filterSelectorContinue) && result == 0 && requests)
        Deliver(false);
    else
        CommitOutput();
    // Runs after the write-back, so the callback can already look at the new pixels in the
    // document.
    if (m_options.selectorReturned)
        m_options.selectorReturned(selector, result);
    return result;
}

// The plug-in ends the Continue loop by emptying both its input and output rectangles, or by
// returning an error. Finish is called after either, and also when the limit of 1000 rounds is
// reached. A failure in Prepare or Start returns at once without Finish.
std::vector<std::pair<int16_t, int16_t>> TestHost::RunFilter(FilterEntryProc entry)
{
    std::vector<std::pair<int16_t, int16_t>> results;
    const int16_t prepare = Call(entry, filterSelectorPrepare);
    results.emplace_back(filterSelectorPrepare, prepare);
    if (prepare != 0)
        return results;
    const int16_t start = Call(entry, filterSelectorStart);
    results.emplace_back(filterSelectorStart, start);
    if (start != 0)
        return results;
    for (int i = 0; i < 1000; ++i) {
        const bool requests = !ReadRect(m_record.inRect, m_big.inRect32).IsEmpty() ||
                              !ReadRect(m_record.outRect, m_big.outRect32).IsEmpty();
        if (!requests)
            break;
        const int16_t r = Call(entry, filterSelectorContinue);
        results.emplace_back(filterSelectorContinue, r);
        if (r != 0)
            break;
    }
    results.emplace_back(filterSelectorFinish, Call(entry, filterSelectorFinish));
    return results;
}

std::vector<uint8_t> TestHost::ParametersBytes() const
{
    return HandleBytes(m_record.parameters);
}

std::optional<HostDescriptor> TestHost::RecordedDescriptor() const
{
    // The handle is looked up now, so a descriptor the plug-in stored during the run is the one
    // returned; bytes that do not parse count as none.
    if (!m_record.descriptorParameters || !m_descriptorParameters.descriptor)
        return std::nullopt;
    HostDescriptor d;
    if (!DeserializeDescriptor(HandleBytes(m_descriptorParameters.descriptor), d))
        return std::nullopt;
    return d;
}

// Writes the pending output area back to the document, at most once for each delivery.
void TestHost::CommitOutput()
{
    if (!m_pending)
        return;
    const PendingOutput p = *m_pending;
    // Cleared before the checks below, so a buffer that is turned down here is not tried again
    // later.
    m_pending.reset();
    // Pixels are taken only if the record still points at the host's own buffer; a plug-in that
    // sets outData to null thereby discards them.
    if (m_record.outData != m_out.data())
        return;
    const int32_t bps = m_document.BytesPerSample();
    const int32_t planes = p.hi - p.lo + 1;
    // Every plane of a row lies together in the document: one copy a row.
    const bool wholeRows = planes == m_document.PlaneCount();
    for (int32_t y = p.rect.top; y < p.rect.bottom; ++y) {
        const uint8_t* row = m_out.data() + int64_t(y - p.rect.top) * p.rowBytes;
        if (wholeRows) {
            std::memcpy(m_document.SampleAddress(p.rect.left, y, 0), row, size_t(p.rect.Width()) * planes * bps);
            continue;
        }
        // Document samples are interleaved, so one plane of a four-plane, 8-bit document is
        // written with a step of 4 bytes while the buffer is read with a step of 1.
        CopyPixels(m_document.SampleAddress(p.rect.left, y, p.lo), int64_t(m_document.PlaneCount()) * bps, row,
                   int64_t(planes) * bps, p.rect.Width(), size_t(planes) * bps);
    }
}

// Serves the input, output and mask requests now in the record, in that order, and returns at the
// first one it has to refuse. An empty rectangle means that part is not wanted. The trace gets an
// event only when the whole request succeeds.
HostErr TestHost::Deliver(bool fromPlugin)
{
    // Has to come first: the next lines clear outData, which would make the commit drop the
    // pixels, and m_out is about to be reused. It also lets new input show the output just
    // written.
    CommitOutput();
    FilterRecord& f = m_record;
    f.inData = f.outData = f.maskData = nullptr;
    f.inRowBytes = f.outRowBytes = f.maskRowBytes = 0;
    const Rect image(0, 0, m_document.width, m_document.height);
    const int32_t bps = m_document.BytesPerSample();
    const int32_t planes = m_document.PlaneCount();
    std::string event = fromPlugin ? "advance" : "deliver";

    const Rect in = ReadRect(f.inRect, m_big.inRect32);
    if (!in.IsEmpty()) {
        // The whole part of the fixed-point rate: every n-th pixel is taken in both directions.
        const int32_t n = f.inputRate >> 16;
        if (!in.IsInside(image) || f.inLoPlane < 0 || f.inHiPlane < f.inLoPlane || f.inHiPlane >= planes || n < 1)
            return hostBadParametersErr;
        const int32_t count = f.inHiPlane - f.inLoPlane + 1;
        // Rounds up so that a partial last step still gives a sample: width 10 at rate 3 gives (10
        // + 2) / 3 = 4, for columns 0, 3, 6 and 9. The last sample thus stays inside the
        // rectangle.
        const int64_t w = (in.Width() + n - 1) / n, h = (in.Height() + n - 1) / n;
        const int64_t rowBytes = Pad4(w * count * bps);
        if (rowBytes * h > kMaxRequestBytes)
            return hostMemFullErr;
        m_in.assign(size_t(rowBytes * h), 0);
        // Only unscaled rows with all planes are contiguous in the document and can be copied in
        // one go.
        const bool wholeRows = n == 1 && count == planes;
        for (int64_t j = 0; j < h; ++j) {
            if (wholeRows)
                std::memcpy(m_in.data() + j * rowBytes, m_document.SampleAddress(in.left, in.top + int32_t(j), 0),
                            size_t(w * count * bps));
            else
                CopyPixels(m_in.data() + j * rowBytes, int64_t(count) * bps,
                           m_document.SampleAddress(in.left, in.top + int32_t(j) * n, f.inLoPlane),
                           int64_t(n) * planes * bps, w, size_t(count) * bps);
        }
        f.inData = m_in.data();
        // The record holds 32-bit row lengths; the size limit above keeps this value in range.
        f.inRowBytes = int32_t(rowBytes);
        event += " in=" + RectText(in) + " planes=" + std::to_string(f.inLoPlane) + ".." +
                 std::to_string(f.inHiPlane) + " rate=" + std::to_string(n);
    }

    const Rect out = ReadRect(f.outRect, m_big.outRect32);
    if (!out.IsEmpty()) {
        if (!out.IsInside(image) || f.outLoPlane < 0 || f.outHiPlane < f.outLoPlane || f.outHiPlane >= planes)
            return hostBadParametersErr;
        const int32_t count = f.outHiPlane - f.outLoPlane + 1;
        const int64_t rowBytes = Pad4(int64_t(out.Width()) * count * bps);
        if (rowBytes * out.Height() > kMaxRequestBytes)
            return hostMemFullErr;
        // The buffer is filled with the document's present pixels, so parts the plug-in leaves
        // alone are written back unchanged.
        m_out.assign(size_t(rowBytes * out.Height()), 0);
        const bool wholeRows = count == planes;
        for (int32_t y = out.top; y < out.bottom; ++y) {
            if (wholeRows)
                std::memcpy(m_out.data() + int64_t(y - out.top) * rowBytes, m_document.SampleAddress(out.left, y, 0),
                            size_t(out.Width()) * count * bps);
            else
                CopyPixels(m_out.data() + int64_t(y - out.top) * rowBytes, int64_t(count) * bps,
                           m_document.SampleAddress(out.left, y, f.outLoPlane), int64_t(planes) * bps, out.Width(),
                           size_t(count) * bps);
        }
        f.outData = m_out.data();
        f.outRowBytes = int32_t(rowBytes);
        // Keeps its own copy of the area and planes, because the plug-in may change the record's
        // rectangles for its next request before this output is committed.
        m_pending = PendingOutput{out, f.outLoPlane, f.outHiPlane, int32_t(rowBytes)};
        event += " out=" + RectText(out) + " planes=" + std::to_string(f.outLoPlane) + ".." +
                 std::to_string(f.outHiPlane);
    }

    const Rect mask = ReadRect(f.maskRect, m_big.maskRect32);
    if (!mask.IsEmpty()) {
        // The area and rate are checked even when the document has no selection; scaled masks are
        // refused.
        if (!mask.IsInside(image) || (f.maskRate >> 16) != 1)
            return hostBadParametersErr;
        // The selection has one byte a pixel at any document depth. Without a selection, maskData
        // stays null but the request still succeeds.
        if (m_document.selection) {
            const int64_t rowBytes = Pad4(mask.Width());
            m_mask.assign(size_t(rowBytes * mask.Height()), 0);
            for (int32_t y = mask.top; y < mask.bottom; ++y)
                std::memcpy(m_mask.data() + int64_t(y - mask.top) * rowBytes,
                            m_document.selection->data() + int64_t(y) * m_document.width + mask.left,
                            size_t(mask.Width()));
            f.maskData = m_mask.data();
            f.maskRowBytes = int32_t(rowBytes);
        }
        event += " mask=" + RectText(mask);
    }
    m_trace.push_back(event);
    return hostNoErr;
}

// Calls are counted from 1 before the lookup, so key 1 in advanceFailures makes the first call
// fail.
HostErr TestHost::Advance()
{
    ++m_advanceCalls;
    const auto failure = m_options.advanceFailures.find(m_advanceCalls);
    if (failure != m_options.advanceFailures.end()) {
        // A scripted failure still saves the output written so far. The record's buffers stay as
        // they were, but nothing is pending any more, so later writes to the old output buffer do
        // not reach the document.
        CommitOutput();
        m_trace.push_back("advance failed " + std::to_string(failure->second));
        return failure->second;
    }
    return Deliver(true);
}

// The three rules are independent and any one is enough. With abortFromCall 3, calls 1 and 2
// answer 0 and all from the third answer 1, while abortOnCalls answers 1 just for the listed
// calls. Advances are counted even if they failed.
HostBoolean TestHost::Abort()
{
    ++m_abortCalls;
    const bool stop = (m_options.abortFromCall > 0 && m_abortCalls >= m_options.abortFromCall) ||
                      m_options.abortOnCalls.count(m_abortCalls) != 0 ||
                      (m_options.abortAfterAdvances > 0 && m_advanceCalls >= m_options.abortAfterAdvances);
    m_trace.push_back("abort " + std::to_string(m_abortCalls) + " -> " + (stop ? "1" : "0"));
    return stop ? 1 : 0;
}

void TestHost::Progress(int32_t done, int32_t total)
{
    m_progress.emplace_back(done, total);
    m_trace.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
}

HostErr TestHost::ColorServices(ColorServicesInfo* info)
{
    // A larger structure is accepted; a smaller one might lack the fields used below.
    if (!info || info->infoSize < static_cast<int32_t>(sizeof(ColorServicesInfo)))
        return hostBadParametersErr;
    if (info->selector == plugIncolorServicesChooseColor) {
        PickerAnswer answer;
        // Each scripted answer is used once. When none is left, the picker behaves as if the user
        // accepted the colour shown, returning the source space and components.
        if (!m_options.picker.empty()) {
            answer = m_options.picker.front();
            m_options.picker.pop_front();
        } else {
            answer.space = info->sourceSpace;
            std::copy(info->colorComponents, info->colorComponents + 4, answer.components);
        }
        m_trace.push_back(answer.cancel ? "picker cancel" : "picker " + std::to_string(answer.space));
        // Returns before anything is written, so the caller's colour survives a cancel.
        if (answer.cancel)
            return hostUserCanceledErr;
        // The answer's space replaces the one the caller asked for, and the components are given
        // in that space without conversion.
        info->resultSpace = answer.space;
        std::copy(answer.components, answer.components + 4, info->colorComponents);
        return hostNoErr;
    }
    if (info->selector == plugIncolorServicesConvertColor)
        return m_colors.ConvertColor(info->sourceSpace, info->resultSpace, info->colorComponents);
    return hostBadParametersErr;
}

HostErr TestHost::DisplayPixels(const HostPixelMap* source, const HostRect32* rect, int32_t row, int32_t col,
                                void* ctx)
{
    // Counted before the arguments are checked, so refused calls show in DisplayCalls but not in
    // the trace.
    ++m_displayCalls;
    if (!source || !rect || !ctx)
        return hostBadParametersErr;
    m_trace.push_back("display mode=" + std::to_string(source->imageMode));
    // The context must point to a HostDrawSurface; the cast cannot check this.
    return m_colors.Display(*source, *rect, row, col, *static_cast<HostDrawSurface*>(ctx));
}

// The index is ignored. Numbers come from the options and are returned through `simple`; the
// document name is returned through `complex`, and asking for it without that pointer is an error.
HostErr TestHost::GetProperty(uint32_t signature, uint32_t key, int32_t, intptr_t* simple, HostHandle* complex)
{
    if (signature != static_cast<uint32_t>(FourCC("8BIM")))
        return hostBadParametersErr;
    if (key == static_cast<uint32_t>(FourCC("plip")) || key == static_cast<uint32_t>(FourCC("liss"))) {
        if (simple)
            *simple = key == static_cast<uint32_t>(FourCC("plip")) ? m_options.plip : m_options.liss;
        return hostNoErr;
    }
    if (key == static_cast<uint32_t>(FourCC("unnm")) && complex) {
        std::vector<uint8_t> bytes;
        // Stores each UTF-16 unit low byte first, so 'A' becomes 41 00 in hex. The host keeps no
        // reference to the new handle.
        for (char16_t c : m_document.name) {
            bytes.push_back(uint8_t(c & 0xff));
            bytes.push_back(uint8_t(c >> 8));
        }
        *complex = HandleFromBytes(bytes);
        return hostNoErr;
    }
    return hostBadParametersErr;
}

// Any key is accepted under the known signature, and a later value replaces an earlier one. The
// values are only recorded: GetProperty keeps answering from the options.
HostErr TestHost::SetProperty(uint32_t signature, uint32_t key, int32_t, intptr_t simple, HostHandle)
{
    if (signature != static_cast<uint32_t>(FourCC("8BIM")))
        return hostBadParametersErr;
    m_setProperties[key] = simple;
    m_trace.push_back("property " + FourCCToString(int32_t(key)) + "=" + std::to_string(simple));
    return hostNoErr;
}

int32_t TestHost::AcquireSuite(const char* name, int32_t version, const void** suite)
{
    // Static, so a suite pointer handed to the plug-in stays valid even after this host is
    // destroyed.
    static const HostChannelPortsSuite channelPorts{CCountLevels};
    static const HostColorSpaceSuite colorSpace{CConvert8};
    const std::string n = name ? name : "";
    // Counts attempts, including those refused below; the balance changes only when a suite is
    // handed out.
    ++m_suiteAcquisitions;
    if (m_options.missingSuites.count(n))
        return -1;
    const void* table = nullptr;
    // Name and version must both match exactly; a known name with another version is refused like
    // an unknown one.
    if (n == kHostChannelPortsSuite && version == kHostChannelPortsSuiteVersion)
        table = &channelPorts;
    else if (n == kHostActionControlSuite && version == kHostActionControlSuiteVersion)
        table = &ActionControlSuite();
    else if (n == kHostActionDescriptorSuite && version == kHostActionDescriptorSuiteVersion)
        table = &ActionDescriptorSuite();
    else if (n == kHostHandleSuite && version == kHostHandleSuiteVersion)
        table = &HandleSuiteTable();
    else if (n == kHostColorSpaceSuite && version == kHostColorSpaceSuiteVersion)
        table = &colorSpace;
    else if (n == kHostZStringSuite && version == kHostZStringSuiteVersion)
        table = &ZStringSuite();
    if (!table)
        return -1;
    *suite = table;
    ++m_suiteBalance[n];
    return 0;
}

// Always succeeds and ignores the version. One release too many shows as a negative balance, which
// makes unpaired calls visible to a test.
int32_t TestHost::ReleaseSuite(const char* name, int32_t)
{
    --m_suiteBalance[name ? name : ""];
    return 0;
}

// The colour engine's error code goes back to the plug-in unchanged.
HostErr TestHost::Convert8(int32_t source, int32_t target, HostColor8* colors, int16_t count)
{
    return m_colors.Convert8(source, target, colors, count);
}

} // namespace didora::testhost

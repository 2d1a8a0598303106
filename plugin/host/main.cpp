// didora-test-host: loads a filter module and drives it like an image editor.
//
//   didora-test-host --module PATH [options] SELECTOR...
//
// Document (one of):
//   --tiff FILE                       8/16-bit gray, RGB or CMYK TIFF (+1 extra sample = transparency)
//   --synthetic W,H,gray|rgb|cmyk,8|16|32[,alpha]
// Document extras:
//   --select-rect L,T,R,B | --select-ellipse L,T,R,B[,FEATHER] | --filter-rect L,T,R,B
//   --protected                       the layer's transparency is locked
//   --name TEXT                       the document's name
// Host:
//   --without LIST                    comma list of: bigdoc basic color-services display handles buffers
//                                     abort progress advance properties platform
//   --missing-suite NAME              the basic suite refuses this suite (repeatable)
//   --max-space N  --plip N  --liss N  --string-id ID (repeatable)  --initial-result N
// Settings:
//   --play display|dontdisplay|silent  descriptor parameters with this playInfo
//   --descriptor KEY=text:V|long:V|doub:V|bool:V   an entry of the recorded descriptor (repeatable)
//   --parameters FILE                 bytes of the parameters handle
//   --save-parameters FILE            the parameters handle after the run
// Scripts:
//   --abort-from N  --abort-on N  --abort-after-advances N  --picker cancel|SPACE:C0,C1,C2,C3
//   --advance-fail N:CODE
// Output:
//   --out FILE                        the document as a TIFF after the run
//   --report                          trace, progress, properties and descriptor on stdout
//   --check-module                    exports, resources and loaded files on stdout
//   --times                           "time begin MS" before the first selector and "time NAME CODE MS" as each
//                                     returns, on stderr at once (MS: the monotonic clock, in milliseconds)
// Selectors, in order: about parameters prepare start continue finish, or run (an editor's whole run).
//
// Every selector call prints "result NAME CODE". Exit status 0 after the
// selectors ran, 2 for a usage error or a module that cannot be loaded.

#include "plugin/HostApi.h"
#include "plugin/host/HostDocument.h"
#include "plugin/host/ModuleFile.h"
#include "plugin/host/TestHost.h"

#include "image/core/FourCC.h"

#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace didora;
using namespace didora::testhost;

namespace {

// Reads up to each separator with getline, so an inner empty field is kept but a trailing one is
// dropped: "a,,b" gives three parts, "a,b," gives two, and an empty string gives none. Callers
// check the count before they index.
std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, sep))
        parts.push_back(part);
    return parts;
}

// Base 0 lets the prefix choose the radix: "0x10" is 16, "010" is 8 and "10" is 10. Text without a
// leading number makes stol itself throw.
int32_t ToInt(const std::string& s)
{
    size_t used = 0;
    const long v = std::stol(s, &used, 0);
    // stol stops at the first character it cannot use; "12x" leaves used at 2 of 3 characters and
    // is refused here.
    if (used != s.size())
        throw std::invalid_argument("not a number: " + s);
    return int32_t(v);
}

// Takes four fields or more and reads the first four, so the text of --select-ellipse can be
// passed whole, with its feather as a fifth field.
Rect ToRect(const std::string& s)
{
    const auto p = Split(s, ',');
    if (p.size() < 4)
        throw std::invalid_argument("rectangle needs L,T,R,B: " + s);
    return Rect(ToInt(p[0]), ToInt(p[1]), ToInt(p[2]), ToInt(p[3]));
}

// Packs four bytes with the first character highest, so "ABCD" becomes 0x41424344. The count is in
// bytes, so a key with a multi-byte UTF-8 character must still total four.
uint32_t ToKey(const std::string& s)
{
    if (s.size() != 4)
        throw std::invalid_argument("a key has four characters: " + s);
    // The uint8_t casts keep a byte of 0x80 or above from sign-extending and setting the bits of
    // its neighbours.
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// An empty file gives an empty vector; only a file that cannot be opened throws.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The index in the table is the number handed to the entry point, so "prepare" gives 2. The order
// must match the table in SelectorName. "run" is not listed because main handles it before calling
// this.
int16_t SelectorNumber(const std::string& name)
{
    static const char* names[] = {"about", "parameters", "prepare", "start", "continue", "finish"};
    for (int16_t i = 0; i < 6; ++i)
        if (name == names[i])
            return i;
    throw std::invalid_argument("unknown selector " + name);
}

// Uses the monotonic clock so that a change of the wall clock during a run cannot distort
// differences. 2 s and 500000 ns give 2000.5.
double MonotonicMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The inverse of SelectorNumber. It returns "?" for a number outside 0 to 5 instead of throwing,
// since it is also called from the timing callback while a run is under way.
const char* SelectorName(int16_t s)
{
    static const char* names[] = {"about", "parameters", "prepare", "start", "continue", "finish"};
    return s >= 0 && s < 6 ? names[s] : "?";
}

DescriptorValue ParseDescriptorEntry(const std::string& spec)
{
    const size_t eq = spec.find('=');
    // The colon is searched from the equals sign on, so only the first one after it separates type
    // and value: "ABCD=text:a:b" gives the key ABCD, the type text and the value "a:b".
    const size_t colon = spec.find(':', eq);
    if (eq == std::string::npos || colon == std::string::npos)
        throw std::invalid_argument("descriptor entry needs KEY=TYPE:VALUE: " + spec);
    DescriptorValue v;
    v.key = ToKey(spec.substr(0, eq));
    const std::string type = spec.substr(eq + 1, colon - eq - 1);
    const std::string value = spec.substr(colon + 1);
    if (type == "text") {
        v.type = hostTypeText;
        v.value = Utf8ToUtf16(value);
    } else if (type == "long") {
        v.type = hostTypeInteger;
        v.value = ToInt(value);
    } else if (type == "doub") {
        v.type = hostTypeFloat;
        v.value = std::stod(value);
    } else if (type == "bool") {
        v.type = hostTypeBoolean;
        // Only "1" and "true" mean true; any other text gives false and is not an error.
        v.value = value == "1" || value == "true";
    } else {
        throw std::invalid_argument("unknown descriptor type " + type);
    }
    return v;
}

// Asks the variant for each type in turn; text is what remains after integer, double and bool, so
// a new alternative in DescriptorValue needs a branch before the last line.
std::string DescribeValue(const DescriptorValue& v)
{
    if (const auto* i = std::get_if<int32_t>(&v.value))
        return "long " + std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v.value)) {
        std::ostringstream s;
        // 17 significant digits are enough to tell any two doubles apart, at the price of output
        // such as 0.10000000000000001 for 0.1.
        s.precision(17);
        s << "doub " << *d;
        return s.str();
    }
    if (const auto* b = std::get_if<bool>(&v.value))
        return std::string("bool ") + (*b ? "1" : "0");
    return "text " + Utf16ToUtf8(std::get<std::u16string>(v.value));
}

// Filled by Parse and then used by main and MakeDocument. Empty strings mean that the option was
// not given.
struct Arguments {
    std::string module;
    std::string tiff, synthetic, out, saveParameters;
    // Pairs of option and value in command-line order. They are kept as text because the document
    // they change does not exist until MakeDocument has built it.
    std::vector<std::pair<std::string, std::string>> documentExtras;
    bool protectedTransparency = false;
    std::string name;
    // Switches that concern the host are written straight into this and reach TestHost unchanged,
    // apart from the timing callback that main adds.
    HostOptions options;
    bool report = false, checkModule = false, times = false;
    std::vector<std::string> selectors;
};

// Walks the arguments once and throws for anything it cannot use, which main turns into status 2
// before a module is loaded. Words without a leading dash are collected as selectors and not
// checked until main comes to run them.
Arguments Parse(int argc, char** argv)
{
    Arguments a;
    std::vector<DescriptorValue> descriptor;
    bool haveDescriptor = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Captures i by reference and advances it, so the loop does not see the value again. The
        // value is taken as it is, even with a leading dash, which lets negative numbers through
        // as in "--plip -1".
        auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--module")
            a.module = next();
        else if (arg == "--tiff")
            a.tiff = next();
        else if (arg == "--synthetic")
            a.synthetic = next();
        else if (arg == "--select-rect" || arg == "--select-ellipse" || arg == "--filter-rect")
            a.documentExtras.emplace_back(arg, next());
        else if (arg == "--protected")
            a.protectedTransparency = true;
        else if (arg == "--name")
            a.name = next();
        else if (arg == "--without") {
            // Each item switches one host feature off. Repeated --without options add up, since
            // nothing here switches a feature back on.
            for (const std::string& w : Split(next(), ',')) {
                HostOptions& o = a.options;
                if (w == "bigdoc") o.bigDocument = false;
                else if (w == "basic") o.basicSuite = false;
                else if (w == "color-services") o.colorServices = false;
                else if (w == "display") o.displayPixels = false;
                else if (w == "handles") o.handleProcs = false;
                else if (w == "buffers") o.bufferProcs = false;
                else if (w == "abort") o.abortProc = false;
                else if (w == "progress") o.progressProc = false;
                else if (w == "advance") o.advanceState = false;
                else if (w == "properties") o.propertyProcs = false;
                else if (w == "platform") o.platformData = false;
                else throw std::invalid_argument("unknown --without item " + w);
            }
        } else if (arg == "--missing-suite")
            a.options.missingSuites.insert(next());
        else if (arg == "--max-space")
            a.options.maxSpace = ToInt(next());
        else if (arg == "--plip")
            a.options.plip = ToInt(next());
        else if (arg == "--liss")
            a.options.liss = ToInt(next());
        else if (arg == "--string-id")
            a.options.knownStringIds.push_back(next());
        else if (arg == "--initial-result")
            a.options.initialResult = int16_t(ToInt(next()));
        else if (arg == "--play") {
            const std::string p = next();
            // The throw can stand as the last operand of the conditional because a throw
            // expression takes on the type of the other operand.
            a.options.playInfo = p == "display" ? plugInDialogDisplay
                                 : p == "silent" ? plugInDialogSilent
                                 : p == "dontdisplay" ? plugInDialogDontDisplay
                                                      : throw std::invalid_argument("unknown --play " + p);
        } else if (arg == "--descriptor") {
            // Entries are gathered separately and become a descriptor only after the loop, so
            // --descriptor may come before or after --play.
            descriptor.push_back(ParseDescriptorEntry(next()));
            haveDescriptor = true;
        } else if (arg == "--parameters")
            a.options.parameters = ReadBytes(next());
        else if (arg == "--save-parameters")
            a.saveParameters = next();
        else if (arg == "--abort-from")
            a.options.abortFromCall = ToInt(next());
        else if (arg == "--abort-on")
            a.options.abortOnCalls.insert(ToInt(next()));
        else if (arg == "--abort-after-advances")
            a.options.abortAfterAdvances = ToInt(next());
        else if (arg == "--picker") {
            const std::string p = next();
            PickerAnswer answer;
            if (p == "cancel") {
                answer.cancel = true;
            } else {
                const auto parts = Split(p, ':');
                // This line runs before the count of parts is checked, so it must not touch
                // parts[1] unless it exists. The empty text yields no components and the check
                // below then refuses the option.
                const auto c = Split(parts.size() == 2 ? parts[1] : "", ',');
                if (parts.size() != 2 || c.size() != 4)
                    throw std::invalid_argument("--picker needs cancel or SPACE:C0,C1,C2,C3");
                // "0:10,20,30,40" gives space 0 and the components 10, 20, 30 and 40.
                answer.space = int16_t(ToInt(parts[0]));
                for (int k = 0; k < 4; ++k)
                    answer.components[k] = int16_t(ToInt(c[size_t(k)]));
            }
            // Each --picker adds one more answer, in command-line order.
            a.options.picker.push_back(answer);
        } else if (arg == "--advance-fail") {
            const auto p = Split(next(), ':');
            if (p.size() != 2)
                throw std::invalid_argument("--advance-fail needs N:CODE");
            // "3:-1" stores the code -1 under the number 3; both parts go through ToInt, so
            // neither may be empty.
            a.options.advanceFailures[ToInt(p[0])] = int16_t(ToInt(p[1]));
        } else if (arg == "--out")
            a.out = next();
        else if (arg == "--times")
            a.times = true;
        else if (arg == "--report")
            a.report = true;
        else if (arg == "--check-module")
            a.checkModule = true;
        else if (!arg.empty() && arg[0] == '-')
            throw std::invalid_argument("unknown option " + arg);
        else
            a.selectors.push_back(arg);
    }
    // Without any --descriptor the option stays unset, which differs from a descriptor with no
    // entries.
    if (haveDescriptor) {
        HostDescriptor d;
        for (const DescriptorValue& v : descriptor)
            PutEntry(d, v);
        a.options.descriptor = d;
        // Recorded entries need some playInfo, so display is filled in here. It waits until the
        // loop is over so that a --play further along the command line still counts.
        if (!a.options.playInfo)
            a.options.playInfo = plugInDialogDisplay;
    }
    if (a.module.empty())
        throw std::invalid_argument("--module is required");
    return a;
}

// Builds the document in three steps: pixels from the TIFF or the synthetic pattern, then the
// extras, then protection and name. --tiff wins when both sources are given, and with neither the
// result is 64 by 48 pixels, RGB, 8 bits.
HostDocument MakeDocument(const Arguments& a)
{
    HostDocument doc;
    if (!a.tiff.empty()) {
        doc = ReadTiffDocument(a.tiff);
    } else {
        const auto p = Split(a.synthetic.empty() ? "64,48,rgb,8" : a.synthetic, ',');
        if (p.size() < 4)
            throw std::invalid_argument("--synthetic needs W,H,COLOR,DEPTH[,alpha]");
        // Any word other than gray and cmyk selects RGB.
        const DocumentColor color = p[2] == "gray"   ? DocumentColor::Gray
                                    : p[2] == "cmyk" ? DocumentColor::CMYK
                                                     : DocumentColor::RGB;
        const int32_t depth = ToInt(p[3]);
        if (depth != 8 && depth != 16 && depth != 32)
            throw std::invalid_argument("depth must be 8, 16 or 32");
        // The fifth field counts only when it is exactly "alpha"; when it is absent, the size test
        // keeps p[4] from being read.
        doc = MakeSyntheticDocument(ToInt(p[0]), ToInt(p[1]), color, depth, p.size() > 4 && p[4] == "alpha");
    }
    // Applied in command-line order to the finished document, because the rectangles and
    // selections are stored in doc, which the branches above replace as a whole.
    for (const auto& [what, value] : a.documentExtras) {
        if (what == "--select-rect") {
            SelectRect(doc, ToRect(value));
        } else if (what == "--select-ellipse") {
            const auto p = Split(value, ',');
            // For "0,0,20,10,2.5" ToRect reads the first four fields and p[4] gives a feather of
            // 2.5. Without a fifth field the feather is 0.
            SelectEllipse(doc, ToRect(value), p.size() > 4 ? std::stod(p[4]) : 0.0);
        } else {
            // Parse stores just three option names in the extras, so what arrives here is
            // --filter-rect. A fourth kind would need its own branch.
            doc.filterRect = ToRect(value);
        }
    }
    doc.protectedTransparency = a.protectedTransparency;
    // An empty name keeps the one the document was made with.
    if (!a.name.empty())
        doc.name = Utf8ToUtf16(a.name);
    return doc;
}

// Works from the file at the given path, not from the loaded image. What cannot be read prints no
// line, so a reader of the output must treat a missing line as absent.
void ReportModule(const std::string& path)
{
    if (const auto exports = ExportedSymbols(path))
        for (const std::string& e : *exports)
            std::cout << "export " << e << "\n";
    for (const char* section : {".pipl", ".aete"}) {
        if (const auto bytes = ReadElfSection(path, section)) {
            // Skips the leading dot, so the section .pipl is reported as "pipl".
            std::cout << "resource " << (section + 1) << " ";
            for (unsigned char b : *bytes) {
                // Room for two digits and the closing null. The byte is unsigned, so it prints as
                // 00 to ff and never needs more.
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", b);
                std::cout << hex;
            }
            std::cout << "\n";
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    Arguments args;
    try {
        args = Parse(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "didora-test-host: " << e.what() << "\n";
        return 2;
    }

    // RTLD_NOW binds every function at load time, so an unresolved symbol fails here with a
    // message instead of in the middle of a selector. RTLD_LOCAL keeps the module's symbols from
    // resolving references in libraries loaded later.
    void* module = dlopen(args.module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::cerr << "didora-test-host: cannot load " << args.module << ": " << dlerror() << "\n";
        return 2;
    }
    auto entry = reinterpret_cast<FilterEntryProc>(dlsym(module, kFilterEntryPointName));
    if (!entry) {
        std::cerr << "didora-test-host: the module has no " << kFilterEntryPointName << "\n";
        return 2;
    }
    if (args.checkModule)
        ReportModule(args.module);

    if (args.times) {
        // Has to be set before the options are handed to TestHost below. The lines go to stderr,
        // which keeps them apart from the results on stdout.
        args.options.selectorReturned = [](int16_t selector, int16_t result) {
            std::fprintf(stderr, "time %s %d %.3f\n", SelectorName(selector), result, MonotonicMs());
            std::fflush(stderr);
        };
    }
    // From here on a failure only sets the status instead of returning, so the loaded files are
    // still listed and the module is still closed.
    int status = 0;
    try {
        HostColorEngine::WarmUp();
        // The host lives inside the try block and is therefore destroyed before dlclose, while the
        // module's code is still mapped.
        TestHost host(MakeDocument(args), args.options);
        // Printed after the warm-up and after the document is built, so neither counts in the
        // times measured from this line.
        if (args.times) {
            std::fprintf(stderr, "time begin %.3f\n", MonotonicMs());
            std::fflush(stderr);
        }
        // All selectors go to the same host, so what one call leaves behind is there for the next.
        // An unknown name throws only when its turn comes, after the earlier selectors have run
        // and printed.
        for (const std::string& s : args.selectors) {
            if (s == "run") {
                for (const auto& [selector, result] : host.RunFilter(entry))
                    std::cout << "result " << SelectorName(selector) << " " << result << std::endl;
            } else {
                const int16_t selector = SelectorNumber(s);
                // endl flushes after each result, so the lines already printed survive if a later
                // selector brings the process down.
                std::cout << "result " << s << " " << host.Call(entry, selector) << std::endl;
            }
        }
        // Printed without --report too; a test of the loaded module reads this line to see what
        // prepare did.
        std::cout << "maxSpace " << host.Record().maxSpace << "\n";
        if (args.report) {
            for (const std::string& t : host.Trace())
                std::cout << "trace " << t << "\n";
            for (const auto& [key, value] : host.SetProperties())
                std::cout << "property " << FourCCToString(int32_t(key)) << " " << value << "\n";
            // No recorded descriptor means no lines at all.
            if (const auto d = host.RecordedDescriptor())
                for (const DescriptorValue& v : d->entries)
                    std::cout << "descriptor " << FourCCToString(int32_t(v.key)) << " " << DescribeValue(v) << "\n";
            std::cout << "parameters-bytes " << host.ParametersBytes().size() << "\n";
        }
        // Reached whatever codes the selectors returned, since a code is only printed. An
        // exception skips this and the --out file.
        if (!args.saveParameters.empty()) {
            const auto bytes = host.ParametersBytes();
            std::ofstream(args.saveParameters, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        if (!args.out.empty())
            WriteTiffDocument(host.Document(), args.out);
    } catch (const std::exception& e) {
        std::cerr << "didora-test-host: " << e.what() << "\n";
        status = 2;
    }
    // What the process holds once the module has done its work.
    if (args.checkModule)
        for (const std::string& f : LoadedFiles())
            std::cout << "loaded " << f << "\n";
    // Sends out what is still buffered before the module's unload code runs.
    std::cout.flush();
#if defined(__SANITIZE_ADDRESS__)
    // The leak checker runs at exit and can name the frames of a leak only
    // while the module is still mapped; its own never-destroyed tables then
    // also still count as reachable.
    (void)module;
#else
    // Nothing may call entry after this, as its code may no longer be mapped.
    dlclose(module);
#endif
    return status;
}

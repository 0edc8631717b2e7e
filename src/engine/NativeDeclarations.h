// Every native declared once. A family is a table of declarations:
//
//   constexpr NativeDeclaration kKeyboardNatives[] = {
//       NATIVE(10009, "Keyboard:ungetKey", "code:INT32", "", ANY_WINDOW, keyboardUngetKey,
//           "Puts a key code back at the end of the key queue; 0 is ignored."),
//   };
//
// A native's handler is an ordinary C++ function whose parameters are the native's arguments in
// script order and whose return type is its result, e.g.
//   void keyboardUngetKey(int32_t code);
//   std::optional<int32_t> bitmapGetWidth(Found<CImage, kBitmapAccess> bitmap);
// and the wrapper nativeCall<> derives from that signature everything else: the main-window check
// with its argument count (MAIN_WINDOW), the pops (last argument first), the id lookups in script
// order with the declared report under the native's own name, the push of the result, and on
// every failing path the results the declaration says that path leaves. The declared argument and
// result types are checked against the handler's at compile time.
//
// Writing a native:
//  1. Give the handler the native's arguments in script order as parameters and its result as the
//     return type. Arguments: int32_t, float, Text, ArrayHandle, ObjectHandle, TypedObject,
//     IntArray, AnyValue, Unused, Found<CImage|CSprite|PSound, Report> for an id looked up before
//     the handler runs, LiveHandle<T, Find[, Required, Type]> for a handle into a family's own
//     table, or a family's own type (static pop() and nativeType, optionally resolve()). Results:
//     void, int32_t, float, std::string, PushText, ObjectHandle, PushedHandle<Type> (StringHandle),
//     PushValue (a type chosen at run time), std::tuple<...>, std::optional<T> (nullopt: the
//     failing results), Pushed when the handler pushes its results itself.
//  2. Leave the main-window check, the pops, the lookups and the failing pushes to the wrapper.
//  3. A report naming the native takes NativeName as the handler's first parameter and writes %s;
//     a text naming another native (or misspelling its own name) stays a literal, with a comment.
//  4. Keep the native's order of checks: when it looks ids up in another order than Found would
//     (script order, id 0 before the lookup), take int32_t ids and look them up in the handler.
//  5. Write the declaration's doc line (what it does; what it does on bad arguments) and regenerate
//     docs/natives/ (the natives_reference target).
//
// Argument types, written "name:TYPE" separated by ", " in script (push) order:
//   INT32, FLOAT, STRING (a CHAR array; the null handle reads as ""), OBJECT, ANY (any value),
//   arrays as INT32[], FLOAT[], CHAR[], STRING[], OBJECT[], ARRAY (any array);
//   ids that are INT32 on the stack: BITMAP, SPRITE, SOUND, ASSET (a lump id), and the handles of the
//   families that keep their own tables (FILE, CONNECTION, DATABASE, TILEMAP, SHAPE).
// Results, what the native leaves on the stack:
//   "TYPE, ..." in push order: the argument types (an id is its INT32) and BYTE[], CHAR[] (a CHAR
//     array that need not end in a zero), INT32[], FLOAT[], OBJECT[], STRING[] (a list of strings,
//     CHAR[][]), ARRAY (an array of no element type, only ever the null array); "" or "nothing"
//     for no value.
//   A native that leaves different values on different paths lists every case, separated by
//     " or ": "INT32 or nothing", "INT32 or INT32, INT32, INT32"; its doc line says which is which.
//   Failing paths (the main window missing, an id that names nothing, an argument the native
//     refuses) leave the neutral value of each result: 0, 0.0, the null string, the null array of
//     the result's type, the null object. A native whose failing paths leave something else, and
//     one with several cases that can fail (it needs the main window or takes an id), says what
//     they leave after "; failing ": "INT32[]; failing INT32", "INT32 or nothing; failing nothing".
//     Where its arguments choose among several, it lists them with " or " too ("STRING or
//     INT32[]; failing STRING or INT32[]"); the wrapper's own failing paths (main window, lookups,
//     nullopt) need one, and push it.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/IdTables.h"
#include "engine/NativeArgs.h"

class CImage;
class CSprite;
class PSound;

// ---- Declarations ----

// The values one path of a native leaves on the stack, as the VM's type words in push order; a
// failing path pushes each with the payload 0 (0, 0.0 or the null handle of that type).
struct NativeResults {
    static constexpr size_t kCapacity = 8;
    uint32_t types[kCapacity] {};
    size_t count = 0;
};

// What a native's failing paths leave: one case, or several chosen by its arguments (the doc
// line says which); the wrapper's own failing paths leave the first.
struct NativeFailing {
    static constexpr size_t kCapacity = 4;
    NativeResults cases[kCapacity] {};
    size_t count = 0;
};

// Pushes the neutral value of each result: (type, 0).
inline void pushNeutrals(const NativeResults& results)
{
    for (size_t i = 0; i < results.count; ++i)
        vmPushValue(results.types[i], 0);
}

// One native of a family.
struct NativeDeclaration {
    int32_t number;        // family × 10000 + n
    const char* name;      // "Family:method" as titles call it; null for the unnamed natives
    const char* arguments; // "name:TYPE, ..." in script (push) order; "" for none
    const char* results;   // "TYPE, ..." in push order, its cases and what failing paths leave (above)
    bool mainWindow;       // needs the main window (the check runs before any pop)
    const char* doc;       // one line: what it does, and what it does on bad arguments
    NativeFailing failing; // what its failing paths leave
    uint32_t arrayArguments; // bit i: argument i (script order) is read as an array, its bounds and elements
    SyscallFunc handler;
};

// Registers every declaration's handler with registerSyscall (the first handler of a number stays)
// and remembers its name for nativeName and its declaration for the listing of the engine's natives.
void registerNatives(std::span<const NativeDeclaration> declarations);

// Every declaration registered through registerNatives(std::span<const NativeDeclaration>), in
// ascending order of number: list_natives and the generated natives reference read them.
std::span<const NativeDeclaration* const> declaredNatives();
// The declaration of a registered number; null when it has none.
const NativeDeclaration* nativeDeclaration(int32_t number);

// What every native of a family meets alike (a limit they share, a word they all use), said once
// at the head of the family's page of the natives reference and on a line only where it differs.
// A family's registrar registers its note with its natives; a later note of the family replaces it.
void registerFamilyNote(int32_t family, const char* note);
// The note of a family (its number, native number / 10000); null when it has none.
const char* familyNote(int32_t family);

// ---- Compile-time texts ----

// A string literal as a template argument (the native's name, an id report's format).
struct NativeLiteral {
    static constexpr size_t kCapacity = 128;
    char text[kCapacity] {};
    size_t size = 0;
    bool null = true;

    constexpr NativeLiteral() = default;
    consteval NativeLiteral(std::nullptr_t) { }
    template <size_t N>
    consteval NativeLiteral(const char (&literal)[N])
        : size(N - 1)
        , null(false)
    {
        static_assert(N <= kCapacity, "a native's name or report is longer than NativeLiteral holds");
        for (size_t i = 0; i < N; ++i)
            text[i] = literal[i];
    }
    constexpr const char* c_str() const { return null ? nullptr : text; }
};

// ---- Id lookups ----

// How a looked-up id argument reports. Formats are expanded with %s as the native's name and %d as
// the id (no other conversion; "%%" is a percent sign). An empty format is a quiet failure (no
// report). zero: the report for the id 0, checked before the lookup (of kind zeroKind); when zero
// is null the id 0 is looked up like any other (and is never found). required: an id that is not
// found fails the native (neutral result, the handler is not called); when false the handler is
// called with a null object after the report.
struct IdReport {
    NativeReport kind = NativeReport::FATAL;
    NativeLiteral unknown;
    NativeLiteral zero;
    NativeReport zeroKind = NativeReport::FATAL;
    bool required = true;
};

// Building an IdReport: unknownId(format[, kind]) for the unknown id, then withZero(report,
// format[, kind]) to check the id 0 first, optionalId(report) to call the handler anyway.
consteval IdReport unknownId(NativeLiteral unknown, NativeReport kind = NativeReport::FATAL)
{
    IdReport report;
    report.kind = kind;
    report.unknown = unknown;
    return report;
}
consteval IdReport withZero(IdReport report, NativeLiteral zero, NativeReport kind = NativeReport::FATAL)
{
    report.zero = zero;
    report.zeroKind = kind;
    return report;
}
consteval IdReport optionalId(IdReport report)
{
    report.required = false;
    return report;
}

// Reports an id failure of a native: the format with the native's name and the id.
void reportIdFailure(NativeReport kind, const char* format, const char* native, int32_t id);

namespace native_detail {
// Inline, as the id tables' finds are: a lookup runs on every call of most natives.
template <class T>
T* lookup(uint32_t id)
{
    if constexpr (std::is_same_v<T, CImage>)
        return findBitmap(id);
    else if constexpr (std::is_same_v<T, CSprite>)
        return findSprite(id);
    else
        return findSound(id);
}
template <class T>
constexpr std::string_view idType()
{
    if constexpr (std::is_same_v<T, CImage>)
        return "BITMAP";
    else if constexpr (std::is_same_v<T, CSprite>)
        return "SPRITE";
    else
        return "SOUND";
}
}

// An id argument looked up in its id table (CImage: bitmaps, CSprite: sprites, PSound: sounds)
// before the handler runs; the handler is called only when it was found.
template <class T, IdReport Report>
struct Found {
    static constexpr std::string_view nativeType = native_detail::idType<T>();
    // Read at run time through this copy, never through the template parameter object: clang
    // (with UBSan) emits that object too small for the texts it holds.
    static constexpr IdReport report = Report;
    int32_t id = 0;
    T* object = nullptr;

    static Found pop() { return Found { vmPopInt(), nullptr }; }
    bool resolve(const char* native)
    {
        if (id == 0 && !report.zero.null) {
            reportIdFailure(report.zeroKind, report.zero.c_str(), native, id);
            return false;
        }
        object = native_detail::lookup<T>(uint32_t(id));
        if (!object && report.unknown.size != 0)
            reportIdFailure(report.kind, report.unknown.c_str(), native, id);
        return object != nullptr || !report.required;
    }
    T* operator->() const { return object; }
    T& operator*() const { return *object; }
};

// The reports used most often.
inline constexpr IdReport kBitmapAccess = withZero(
    unknownId("%s attempted to access image id %d that doesn't exist\n"), "%s image hasn't been created yet\n");
inline constexpr IdReport kBitmapNotLoaded
    = unknownId("%s attempted to use image id %d, which doesn't appear to be loaded\n", NativeReport::WARNING);
// The pen natives of Bitmap: the id 0 is reported, an unknown id quietly does nothing.
inline constexpr IdReport kBitmapPen = withZero(unknownId(""), "%s image hasn't been created yet\n");

// ---- Other argument types ----

// A string argument read as characters (the null string reads as "").
struct Text {
    static constexpr std::string_view nativeType = "STRING";
    const char* chars;
    static Text pop() { return Text { popText() }; }
};

// An argument popped and not used, of any type.
struct Unused {
    static constexpr std::string_view nativeType = "";
    static Unused pop()
    {
        dropArguments(1);
        return {};
    }
};

// An object handle popped with the VM's typed pop (a value of another type is reported there).
struct TypedObject {
    static constexpr std::string_view nativeType = "OBJECT";
    uint32_t handle;
    static TypedObject pop() { return TypedObject { vmPopValue(VESKO_OBJECT) }; }
};

// An INT32 array popped with the VM's typed pop (a value of another type is reported there).
struct IntArray {
    static constexpr std::string_view nativeType = "INT32[]";
    uint32_t handle;
    static IntArray pop() { return IntArray { vmPopValue(VESKO_ARRAY_BIT | VESKO_INT32) }; }
};

// An array or object handle, unchecked (0 for the null handle).
struct ArrayHandle {
    static constexpr std::string_view nativeType = "ARRAY";
    uint32_t handle;
    static ArrayHandle pop() { return ArrayHandle { vmPopValue(VESKO_ANY) }; }
};
struct ObjectHandle {
    static constexpr std::string_view nativeType = "OBJECT";
    uint32_t handle;
    static ObjectHandle pop() { return ObjectHandle { vmPopValue(VESKO_ANY) }; }
};

// An argument as it was pushed (its type and payload), of any declared type: for an argument
// whose type depends on another, checked by the handler (vmDefaultStack.checkedPayload).
struct AnyValue {
    static constexpr std::string_view nativeType = "";
    CVeskoValue value;
    static AnyValue pop() { return AnyValue { vmPopRaw() }; }
};

// A handle of a family's own table (Find gives its object, null for none), looked up after the
// pops, declared as Type. When Required, the handler runs only when the handle names a live
// object; otherwise the native leaves its neutral result without a report. When not Required, the
// handler is called with a null object and gives the native's own result for it.
template <class T, T* (*Find)(int32_t), bool Required = true, NativeLiteral Type = "INT32">
struct LiveHandle {
    // Read through this copy, never through the template parameter object (see Found::report).
    static constexpr NativeLiteral declaredType = Type;
    static constexpr std::string_view nativeType { declaredType.text, declaredType.size };
    int32_t handle;
    T* object = nullptr;

    static LiveHandle pop() { return LiveHandle { vmPopInt() }; }
    bool resolve(const char*)
    {
        object = Find(handle);
        return object != nullptr || !Required;
    }
    T* operator->() const { return object; }
};

// A native's argument type T: int32_t, float, or a class with `static T pop()` and
// `static constexpr std::string_view nativeType` (a family may define its own, such as a string
// read in place), and optionally `bool resolve(const char* native)` for a lookup after the pops.
template <class T>
struct NativeArgTraits {
    static constexpr std::string_view type = T::nativeType;
    static T pop() { return T::pop(); }
};
template <>
struct NativeArgTraits<int32_t> {
    static constexpr std::string_view type = "INT32";
    static int32_t pop() { return vmPopInt(); }
};
template <>
struct NativeArgTraits<float> {
    static constexpr std::string_view type = "FLOAT";
    static float pop() { return vmPopFloat(); }
};

// ---- Results ----

// A string result: pushed as a new string (null: the null string).
struct PushText {
    const char* chars;
};
// A value already made (an array or object handle) pushed with the type the handler gives it at
// run time (the declaration lists each type it can be).
struct PushValue {
    uint32_t type;
    uint32_t payload;
};
// A handle already made (such as a new array filled in place) pushed typed as Type.
template <uint32_t Type>
struct PushedHandle {
    uint32_t handle;
};
using StringHandle = PushedHandle<VESKO_STRING>;

// The handler has pushed its results itself (values made where they are pushed, or as many as its
// arguments choose); the declaration lists every case.
struct Pushed {
};

// The declared types that are an INT32 on the stack: a plain integer and the ids and handles.
inline constexpr std::string_view kIntTypes[]
    = { "INT32", "BITMAP", "SPRITE", "SOUND", "ASSET", "FILE", "CONNECTION", "DATABASE", "TILEMAP", "SHAPE" };

namespace native_detail {
// A handler result whose type is chosen at run time.
inline constexpr uint32_t kRunTimeType = 0xFFFFFFFFu;
}

// What a handler's return type pushes: type (a type word, or kRunTimeType) for one value,
// or the types of a tuple; push() pushes a value.
template <class R>
struct NativeResultTraits;
template <>
struct NativeResultTraits<void> {
    static constexpr NativeResults shape {};
};
template <>
struct NativeResultTraits<int32_t> {
    static constexpr uint32_t type = VESKO_INT32;
    static void push(int32_t value) { vmPushInt(value); }
};
template <>
struct NativeResultTraits<float> {
    static constexpr uint32_t type = VESKO_FLOAT;
    static void push(float value) { vmPushFloat(value); }
};
template <>
struct NativeResultTraits<PushText> {
    static constexpr uint32_t type = VESKO_STRING;
    static void push(PushText value) { vmPushString(value.chars); }
};
template <>
struct NativeResultTraits<std::string> {
    static constexpr uint32_t type = VESKO_STRING;
    static void push(const std::string& value) { vmPushString(value.c_str()); }
};
template <>
struct NativeResultTraits<PushValue> {
    static constexpr uint32_t type = native_detail::kRunTimeType;
    static void push(PushValue value) { vmPushValue(value.type, value.payload); }
};
template <uint32_t Type>
struct NativeResultTraits<PushedHandle<Type>> {
    static constexpr uint32_t type = Type;
    static void push(PushedHandle<Type> value) { vmPushValue(Type, value.handle); }
};
template <>
struct NativeResultTraits<ObjectHandle> {
    static constexpr uint32_t type = VESKO_OBJECT;
    static void push(ObjectHandle value) { vmPushValue(VESKO_OBJECT, value.handle); }
};
template <>
struct NativeResultTraits<Pushed> {
    static void push(Pushed) { }
};
// Several results, pushed in order.
template <class... R>
struct NativeResultTraits<std::tuple<R...>> {
    static constexpr NativeResults shape { { NativeResultTraits<R>::type... }, sizeof...(R) };
    static void push(const std::tuple<R...>& values)
    {
        std::apply([](const R&... value) { (NativeResultTraits<R>::push(value), ...); }, values);
    }
};
// ---- The wrapper ----

// A handler whose first parameter is a NativeName receives the native's declared name there (for
// the reports that name the native); it is not an argument of the native.
struct NativeName {
    const char* text;
};

enum NativeWindow : bool { ANY_WINDOW = false, MAIN_WINDOW = true };

namespace native_detail {

template <class F>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    using Arguments = std::tuple<A...>;
    static constexpr size_t count = sizeof...(A);
    static constexpr bool named = false;
};
template <class R, class... A>
struct Signature<R (*)(NativeName, A...)> {
    using Result = R;
    using Arguments = std::tuple<A...>;
    static constexpr size_t count = sizeof...(A);
    static constexpr bool named = true;
};

template <class R>
struct IsTuple : std::false_type {
};
template <class... R>
struct IsTuple<std::tuple<R...>> : std::true_type {
};

template <class R>
struct IsOptional : std::false_type {
};
template <class R>
struct IsOptional<std::optional<R>> : std::true_type {
};

template <class T>
concept Resolvable = requires(T& value, const char* native)
{
    {
        value.resolve(native)
        } -> std::same_as<bool>;
};

template <class T>
bool resolveArgument(T& value, const char* native)
{
    if constexpr (Resolvable<T>)
        return value.resolve(native);
    else
        return true;
}

template <class Tuple, size_t... I>
void popAll([[maybe_unused]] Tuple& values, std::index_sequence<I...>)
{
    constexpr size_t n = sizeof...(I);
    // Last argument first: the comma fold runs left to right over the reversed indexes.
    ((std::get<n - 1 - I>(values) = NativeArgTraits<std::tuple_element_t<n - 1 - I, Tuple>>::pop()), ...);
}

template <class Tuple, size_t... I>
bool resolveAll([[maybe_unused]] Tuple& values, [[maybe_unused]] const char* native, std::index_sequence<I...>)
{
    return (resolveArgument(std::get<I>(values), native) && ...);
}

// ---- The compile-time check of a declaration against its handler ----

constexpr std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// The type of the index-th "name:TYPE" entry (or of the index-th result "TYPE"); the count of
// entries when index is past them is given by listCount.
constexpr size_t listCount(std::string_view list)
{
    if (trimmed(list).empty())
        return 0;
    size_t count = 1;
    for (char c : list)
        count += c == ',';
    return count;
}
constexpr std::string_view listType(std::string_view list, size_t index)
{
    for (size_t i = 0; i < index; ++i)
        list.remove_prefix(list.find(',') + 1);
    list = list.substr(0, list.find(','));
    const size_t colon = list.find(':');
    return trimmed(colon == std::string_view::npos ? list : list.substr(colon + 1));
}

constexpr bool isIntType(std::string_view type)
{
    for (std::string_view intType : kIntTypes)
        if (type == intType)
            return true;
    return false;
}

constexpr bool argumentMatches(std::string_view handlerType, std::string_view declared)
{
    if (handlerType.empty() || declared == "ANY")
        return true; // Unused
    if (handlerType == "INT32")
        return isIntType(declared);
    if (handlerType == "ARRAY")
        return declared == "ARRAY" || declared.ends_with("[]") || declared == "STRING";
    if (handlerType == "OBJECT")
        return declared == "OBJECT";
    return handlerType == declared;
}

template <class Tuple, size_t... I>
constexpr bool argumentsMatch(std::string_view declared, std::index_sequence<I...>)
{
    return listCount(declared) == sizeof...(I)
        && (argumentMatches(NativeArgTraits<std::tuple_element_t<I, Tuple>>::type, listType(declared, I)) && ...);
}

// Results: the cases separated by " or ", then "; failing " and what the failing paths leave.
inline constexpr std::string_view kFailingMark = "; failing ";

constexpr std::string_view casesOf(std::string_view results)
{
    return results.substr(0, results.find(kFailingMark));
}

constexpr size_t caseCount(std::string_view cases)
{
    size_t count = 1;
    for (size_t at = cases.find(" or "); at != std::string_view::npos; at = cases.find(" or ", at + 1))
        ++count;
    return count;
}

constexpr std::string_view caseAt(std::string_view cases, size_t index)
{
    for (size_t i = 0; i < index; ++i)
        cases.remove_prefix(cases.find(" or ") + 4);
    return cases.substr(0, cases.find(" or "));
}

// The type word of a declared result type (an id is its INT32); 0 for a word that names none.
constexpr uint32_t resultType(std::string_view word)
{
    if (isIntType(word))
        return VESKO_INT32;
    struct Named {
        std::string_view word;
        uint32_t type;
    };
    constexpr Named kNamed[] = { { "FLOAT", VESKO_FLOAT }, { "STRING", VESKO_STRING }, { "OBJECT", VESKO_OBJECT },
        { "CHAR[]", VESKO_STRING }, { "BYTE[]", VESKO_ARRAY_BIT | VESKO_BYTE },
        { "INT32[]", VESKO_ARRAY_BIT | VESKO_INT32 }, { "FLOAT[]", VESKO_ARRAY_BIT | VESKO_FLOAT },
        { "OBJECT[]", VESKO_ARRAY_BIT | VESKO_OBJECT }, { "STRING[]", VESKO_STRING_LIST },
        { "ARRAY", VESKO_ARRAY_BIT } };
    for (const Named& named : kNamed)
        if (word == named.word)
            return named.type;
    return 0;
}

// One case: "TYPE, ..." or "nothing" ("" too).
constexpr NativeResults parseCase(std::string_view text)
{
    NativeResults results;
    text = trimmed(text);
    if (text == "nothing")
        return results;
    const size_t count = listCount(text);
    if (count > NativeResults::kCapacity)
        throw "a native leaves more results than NativeResults holds";
    for (size_t i = 0; i < count; ++i) {
        results.types[i] = resultType(listType(text, i));
        if (results.types[i] == 0)
            throw "a declared result type names no type";
    }
    results.count = count;
    return results;
}

constexpr bool sameResults(const NativeResults& a, const NativeResults& b)
{
    if (a.count != b.count)
        return false;
    for (size_t i = 0; i < a.count; ++i)
        if (a.types[i] != b.types[i] && a.types[i] != kRunTimeType && b.types[i] != kRunTimeType)
            return false;
    return true;
}

// What the failing paths of a declaration leave: the cases after "; failing ", else its one case;
// none for a native with several cases that cannot fail.
constexpr NativeFailing failingResults(std::string_view results)
{
    const size_t mark = results.find(kFailingMark);
    const std::string_view cases
        = mark != std::string_view::npos ? results.substr(mark + kFailingMark.size()) : results;
    NativeFailing failing;
    if (mark == std::string_view::npos && caseCount(cases) > 1)
        return failing;
    if (caseCount(cases) > NativeFailing::kCapacity)
        throw "a native has more failing cases than NativeFailing holds";
    for (size_t i = 0; i < caseCount(cases); ++i)
        failing.cases[failing.count++] = parseCase(caseAt(cases, i));
    return failing;
}

// What a handler's return type pushes; null for Pushed (its pushes are the handler's own).
template <class R>
constexpr std::optional<NativeResults> handlerResults()
{
    if constexpr (IsOptional<R>::value)
        return handlerResults<typename R::value_type>();
    else if constexpr (std::is_same_v<R, Pushed>)
        return std::nullopt;
    else if constexpr (requires { NativeResultTraits<R>::shape; })
        return NativeResultTraits<R>::shape;
    else
        return NativeResults { { NativeResultTraits<R>::type }, 1 };
}

// True when one of the declared cases is what the handler's return type pushes.
template <class R>
constexpr bool resultMatches(std::string_view results)
{
    constexpr std::optional<NativeResults> pushed = handlerResults<R>();
    if (!pushed)
        return true;
    const std::string_view cases = casesOf(results);
    for (size_t i = 0; i < caseCount(cases); ++i)
        if (sameResults(parseCase(caseAt(cases, i)), *pushed))
            return true;
    return false;
}

// True when an argument is an id or a handle (a type of kIntTypes other than INT32).
constexpr bool hasIdArgument(std::string_view arguments)
{
    for (size_t i = 0; i < listCount(arguments); ++i)
        if (listType(arguments, i) != "INT32" && isIntType(listType(arguments, i)))
            return true;
    return false;
}

template <class Tuple, size_t... I>
constexpr bool anyResolvable(std::index_sequence<I...>)
{
    return (Resolvable<std::tuple_element_t<I, Tuple>> || ...);
}

// True when a handler reads an argument of type T, declared as declared, as an array (its bounds
// and elements): the array types, a family's own type declared as a string, and AnyValue where an
// array may be given (ANY, a string or an array type); Text reads only the characters up to the 0
// and Unused nothing.
template <class T>
constexpr bool readsArray(std::string_view declared)
{
    const bool arrayDeclared
        = declared == "ANY" || declared == "ARRAY" || declared == "STRING" || declared.ends_with("[]");
    if constexpr (std::is_same_v<T, Text> || std::is_same_v<T, Unused>)
        return false;
    else if constexpr (std::is_same_v<T, AnyValue>)
        return arrayDeclared;
    else {
        constexpr std::string_view type = NativeArgTraits<T>::type;
        return type == "ARRAY" || type == "STRING" || type.ends_with("[]");
    }
}

template <class Tuple, size_t... I>
constexpr uint32_t arrayArgumentBits([[maybe_unused]] std::string_view arguments, std::index_sequence<I...>)
{
    static_assert(sizeof...(I) <= 32, "a native has more arguments than arrayArguments holds");
    return ((readsArray<std::tuple_element_t<I, Tuple>>(listType(arguments, I)) ? uint32_t(1) << I : 0u) | ... | 0u);
}

// What the wrapper's failing paths push for a native's declared results.
template <NativeLiteral Results>
constexpr NativeResults wrapperFailing()
{
    const NativeLiteral results = Results;
    return failingResults({ results.text, results.size }).cases[0];
}
template <NativeLiteral Results>
inline constexpr NativeResults kWrapperFailing = wrapperFailing<Results>();

}

// The handler of a declared native (see the top of this file). Name: the native's name for the
// reports; Results: its declared results (the failing paths push what they say); Window:
// MAIN_WINDOW when it needs the main window.
template <NativeLiteral Name, NativeLiteral Results, NativeWindow Window, auto Handler>
void nativeCall()
{
    using Sig = native_detail::Signature<decltype(Handler)>;
    using Result = typename Sig::Result;
    using Arguments = typename Sig::Arguments;
    constexpr auto indexes = std::make_index_sequence<Sig::count>();
    constexpr const NativeResults& failing = native_detail::kWrapperFailing<Results>;
    if constexpr (Window == MAIN_WINDOW) {
        if (!requireMainWindow(int(Sig::count))) {
            pushNeutrals(failing);
            return;
        }
    }
    // The name is read through a copy of the template parameter object (see Found::report).
    static constexpr NativeLiteral name = Name;
    Arguments arguments;
    native_detail::popAll(arguments, indexes);
    if (!native_detail::resolveAll(arguments, name.c_str(), indexes)) {
        pushNeutrals(failing);
        return;
    }
    auto call = [&]() -> decltype(auto) {
        if constexpr (Sig::named)
            return std::apply(
                [](auto&&... values) -> decltype(auto) { return Handler(NativeName { name.c_str() }, values...); },
                arguments);
        else
            return std::apply(Handler, arguments);
    };
    if constexpr (std::is_void_v<Result>)
        call();
    else if constexpr (native_detail::IsOptional<Result>::value) {
        // nullopt: the handler has reported; the failing results follow.
        const Result value = call();
        if (value)
            NativeResultTraits<typename Result::value_type>::push(*value);
        else
            pushNeutrals(failing);
    } else
        NativeResultTraits<Result>::push(call());
}

// The declaration of a native; a compile error when the declared argument or result types do not
// match the handler's, or when a native with several cases of results that can fail does not say
// what its failing paths leave.
template <NativeLiteral Name, NativeLiteral Results, NativeWindow Window, auto Handler>
consteval NativeDeclaration declareNative(
    int32_t number, const char* name, const char* arguments, const char* results, const char* doc)
{
    using Sig = native_detail::Signature<decltype(Handler)>;
    using Arguments = typename Sig::Arguments;
    constexpr auto indexes = std::make_index_sequence<Sig::count>();
    if (!native_detail::argumentsMatch<Arguments>(arguments, indexes))
        throw "the declared arguments do not match the handler's parameters";
    const std::string_view declared = results;
    const std::string_view cases = native_detail::casesOf(declared);
    for (size_t i = 0; i < native_detail::caseCount(cases); ++i)
        native_detail::parseCase(native_detail::caseAt(cases, i));
    if (!native_detail::resultMatches<typename Sig::Result>(declared))
        throw "the declared results do not match the handler's result";
    const bool wrapperCanFail = Window == MAIN_WINDOW || native_detail::anyResolvable<Arguments>(indexes)
        || native_detail::IsOptional<typename Sig::Result>::value;
    const bool canFail = wrapperCanFail || native_detail::hasIdArgument(arguments);
    const NativeFailing failing = native_detail::failingResults(declared);
    if (canFail && failing.count == 0 && native_detail::caseCount(cases) > 1)
        throw "a native with several cases of results that can fail must say what its failing paths leave";
    if (wrapperCanFail && failing.count > 1)
        throw "the wrapper's failing paths leave one case: declare it alone after \"; failing \"";
    return NativeDeclaration { number, name, arguments, results, bool(Window), doc, failing,
        native_detail::arrayArgumentBits<Arguments>(arguments, indexes), &nativeCall<Name, Results, Window, Handler> };
}

// A native: number, name (or nullptr), arguments, results, ANY_WINDOW or MAIN_WINDOW, handler,
// doc line.
#define NATIVE(number, name, arguments, results, window, handler, doc) \
    declareNative<NativeLiteral(name), NativeLiteral(results), window, handler>(number, name, arguments, results, doc)

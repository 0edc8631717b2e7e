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
// order with the declared report under the native's own name, the push of the result, and the
// neutral result (0, 0.0, the null string or object, nothing) on every failing path. The declared
// argument and result types are checked against the handler's at compile time.
//
// Writing a native:
//  1. Give the handler the native's arguments in script order as parameters and its result as the
//     return type. Arguments: int32_t, float, Text, ArrayHandle, ObjectHandle, TypedObject,
//     IntArray, AnyValue, Unused, Found<CImage|CSprite|PSound, Report> for an id looked up before
//     the handler runs, LiveHandle<T, Find[, Required, Type]> for a handle into a family's own
//     table, or a family's own type (static pop() and nativeType, optionally resolve()). Results:
//     void, int32_t, float, std::string, PushText, StringHandle, ObjectHandle, PushValue, std::tuple<...>,
//     std::optional<T> (nullopt: the neutral value), PushedOr<Neutral> when the handler pushes its
//     one result itself (PushedOrNull<Type> when its neutral is a typed null handle).
//  2. Leave the main-window check, the pops, the lookups and the neutral pushes to the wrapper.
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
//   families that keep their own tables (CONNECTION, DATABASE, TILEMAP, SHAPE, ...).
// Result types: the same words separated by ", " in push order; "" for nothing.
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

// One native of a family.
struct NativeDeclaration {
    int32_t number;        // family × 10000 + n
    const char* name;      // "Family:method" as titles call it; null for the unnamed natives
    const char* arguments; // "name:TYPE, ..." in script (push) order; "" for none
    const char* results;   // "TYPE, ..." in push order; "" for nothing
    bool mainWindow;       // needs the main window (the check runs before any pop)
    const char* doc;       // one line: what it does, and what it does on bad arguments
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
// A value already made (an array or object handle) pushed with its type.
struct PushValue {
    uint32_t type;
    uint32_t payload;
};
// A string already made (such as a new string filled in place) pushed as a string; neutral: the
// null string.
struct StringHandle {
    uint32_t handle;
};

// The handler has pushed its one result itself (a value made where it is pushed, such as a new
// array of a type the arguments choose). Declared with any one result type.
// Neutral: what a failing path of the wrapper pushes instead (nothing by default).
template <NativeResult Neutral = NativeResult::NONE>
struct PushedOr {
};
using Pushed = PushedOr<>;
// The same for a native whose failing paths push the null handle typed as its result, Type (such
// as VESKO_INT32 | VESKO_ARRAY_BIT for the null INT32 array) rather than a neutral of NativeResult.
template <uint32_t Type>
struct PushedOrNull {
};

// The declared types that are an INT32 on the stack: a plain integer and the ids and handles.
inline constexpr std::string_view kIntTypes[]
    = { "INT32", "BITMAP", "SPRITE", "SOUND", "ASSET", "CONNECTION", "DATABASE", "TILEMAP", "SHAPE" };

template <class R>
struct NativeResultTraits;
template <>
struct NativeResultTraits<void> {
    static constexpr NativeResult neutral = NativeResult::NONE;
    static constexpr std::string_view types[] = { "" };
};
template <>
struct NativeResultTraits<int32_t> {
    static constexpr NativeResult neutral = NativeResult::INT;
    static constexpr const auto& types = kIntTypes;
    static void push(int32_t value) { vmPushInt(value); }
};
template <>
struct NativeResultTraits<float> {
    static constexpr NativeResult neutral = NativeResult::FLOAT;
    static constexpr std::string_view types[] = { "FLOAT" };
    static void push(float value) { vmPushFloat(value); }
};
template <>
struct NativeResultTraits<PushText> {
    static constexpr NativeResult neutral = NativeResult::STRING;
    static constexpr std::string_view types[] = { "STRING" };
    static void push(PushText value) { vmPushString(value.chars); }
};
template <>
struct NativeResultTraits<PushValue> {
    static constexpr NativeResult neutral = NativeResult::OBJECT;
    static constexpr std::string_view types[] = { "*" };
    static void push(PushValue value) { vmPushValue(value.type, value.payload); }
};
template <>
struct NativeResultTraits<StringHandle> {
    static constexpr NativeResult neutral = NativeResult::STRING;
    static constexpr std::string_view types[] = { "STRING" };
    static void push(StringHandle value) { vmPushValue(VESKO_STRING, value.handle); }
};
// An object handle result (the null object as its neutral value).
template <>
struct NativeResultTraits<ObjectHandle> {
    static constexpr NativeResult neutral = NativeResult::OBJECT;
    static constexpr std::string_view types[] = { "OBJECT" };
    static void push(ObjectHandle value) { vmPushValue(VESKO_OBJECT, value.handle); }
};
template <>
struct NativeResultTraits<std::string> {
    static constexpr NativeResult neutral = NativeResult::STRING;
    static constexpr std::string_view types[] = { "STRING" };
    static void push(const std::string& value) { vmPushString(value.c_str()); }
};
template <NativeResult Neutral>
struct NativeResultTraits<PushedOr<Neutral>> {
    static constexpr NativeResult neutral = Neutral;
    static constexpr std::string_view types[] = { "*" };
    static void push(PushedOr<Neutral>) { }
};
template <uint32_t Type>
struct NativeResultTraits<PushedOrNull<Type>> {
    static constexpr NativeResult neutral = NativeResult::OBJECT; // one value, pushed by pushNeutral
    static constexpr std::string_view types[] = { "*" };
    static void push(PushedOrNull<Type>) { }
    static void pushNeutral() { vmPushValue(Type, 0); }
};
// Several results, pushed in order (the neutral value of each on a failing path).
template <class... R>
struct NativeResultTraits<std::tuple<R...>> {
    static constexpr NativeResult neutral = NativeResult::NONE;
    static void push(const std::tuple<R...>& values)
    {
        std::apply([](const R&... value) { (NativeResultTraits<R>::push(value), ...); }, values);
    }
    static void pushNeutrals() { (pushNeutral(NativeResultTraits<R>::neutral), ...); }
};
// A result that may fail: nullopt pushes the neutral value (the handler has reported).
template <class R>
struct NativeResultTraits<std::optional<R>> : NativeResultTraits<R> {
    static void push(const std::optional<R>& value)
    {
        if (value)
            NativeResultTraits<R>::push(*value);
        else
            pushNeutral(NativeResultTraits<R>::neutral);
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
void pushNeutralOf()
{
    if constexpr (IsTuple<R>::value)
        NativeResultTraits<R>::pushNeutrals();
    else if constexpr (requires { NativeResultTraits<R>::pushNeutral(); })
        NativeResultTraits<R>::pushNeutral(); // a neutral of its own
    else
        pushNeutral(NativeResultTraits<R>::neutral);
}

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

consteval std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// The type of the index-th "name:TYPE" entry (or of the index-th result "TYPE"); the count of
// entries when index is past them is given by listCount.
consteval size_t listCount(std::string_view list)
{
    if (trimmed(list).empty())
        return 0;
    size_t count = 1;
    for (char c : list)
        count += c == ',';
    return count;
}
consteval std::string_view listType(std::string_view list, size_t index)
{
    for (size_t i = 0; i < index; ++i)
        list.remove_prefix(list.find(',') + 1);
    list = list.substr(0, list.find(','));
    const size_t colon = list.find(':');
    return trimmed(colon == std::string_view::npos ? list : list.substr(colon + 1));
}

consteval bool isIntType(std::string_view type)
{
    for (std::string_view intType : kIntTypes)
        if (type == intType)
            return true;
    return false;
}

consteval bool argumentMatches(std::string_view handlerType, std::string_view declared)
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
consteval bool argumentsMatch(std::string_view declared, std::index_sequence<I...>)
{
    return listCount(declared) == sizeof...(I)
        && (argumentMatches(NativeArgTraits<std::tuple_element_t<I, Tuple>>::type, listType(declared, I)) && ...);
}

template <class R>
consteval bool singleResultMatches(std::string_view declared)
{
    for (std::string_view type : NativeResultTraits<R>::types)
        if (type == "*" || type == declared)
            return true;
    return false;
}

template <class R>
struct TupleResults;
template <class... R>
struct TupleResults<std::tuple<R...>> {
    template <size_t... I>
    static consteval bool match(std::string_view declared, std::index_sequence<I...>)
    {
        return listCount(declared) == sizeof...(R) && (singleResultMatches<R>(listType(declared, I)) && ...);
    }
};

template <class R>
consteval bool resultMatches(std::string_view declared)
{
    if constexpr (IsTuple<R>::value)
        return TupleResults<R>::match(declared, std::make_index_sequence<std::tuple_size_v<R>>());
    else if constexpr (std::is_void_v<R>)
        return listCount(declared) == 0;
    else
        return listCount(declared) == 1 && singleResultMatches<R>(listType(declared, 0));
}

}

// The handler of a declared native (see the top of this file). Name: the native's name for the
// reports; Window: MAIN_WINDOW when it needs the main window.
template <NativeLiteral Name, NativeWindow Window, auto Handler>
void nativeCall()
{
    using Sig = native_detail::Signature<decltype(Handler)>;
    using Result = typename Sig::Result;
    using Arguments = typename Sig::Arguments;
    constexpr auto indexes = std::make_index_sequence<Sig::count>();
    if constexpr (Window == MAIN_WINDOW) {
        if (!requireMainWindow(int(Sig::count))) {
            native_detail::pushNeutralOf<Result>();
            return;
        }
    }
    // The name is read through a copy of the template parameter object (see Found::report).
    static constexpr NativeLiteral name = Name;
    Arguments arguments;
    native_detail::popAll(arguments, indexes);
    if (!native_detail::resolveAll(arguments, name.c_str(), indexes)) {
        native_detail::pushNeutralOf<Result>();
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
    else
        NativeResultTraits<Result>::push(call());
}

// The declaration of a native; a compile error when the declared argument or result
// types do not match the handler's.
template <NativeLiteral Name, NativeWindow Window, auto Handler>
consteval NativeDeclaration declareNative(
    int32_t number, const char* name, const char* arguments, const char* results, const char* doc)
{
    using Sig = native_detail::Signature<decltype(Handler)>;
    if (!native_detail::argumentsMatch<typename Sig::Arguments>(arguments, std::make_index_sequence<Sig::count>()))
        throw "the declared arguments do not match the handler's parameters";
    if (!native_detail::resultMatches<typename Sig::Result>(results))
        throw "the declared results do not match the handler's result";
    return NativeDeclaration { number, name, arguments, results, bool(Window), doc,
        &nativeCall<Name, Window, Handler> };
}

// A native: number, name (or nullptr), arguments, results, ANY_WINDOW or MAIN_WINDOW, handler,
// doc line.
#define NATIVE(number, name, arguments, results, window, handler, doc) \
    declareNative<NativeLiteral(name), window, handler>(number, name, arguments, results, doc)

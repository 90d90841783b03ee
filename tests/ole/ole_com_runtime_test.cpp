/*
 * Exercises the COM-style runtime: GUID parsing and formatting, QueryInterface and reference
 * counting on objects built from ole_object, per-thread CoInitialize counting, the class-object
 * registry with its factories, and the ole_com_ptr holder. The test object square implements
 * IShape, which derives straight from IUnknown, and INamed, which derives from IDispatch. The
 * global live_squares counter shows exactly when a square's destructor has run. com_scope ties
 * initialisation to a test's lifetime, and any test that calls the registry must create one first,
 * except where the uninitialised case is the thing being checked.
 */
#include "ole/ole_com_runtime.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "ole/ole_com_ptr.hpp"
#include "ole/ole_guid.hpp"
#include "ole/ole_misc.hpp"
#include "ole_test_support.hpp"

namespace {

// The static iid is the identifier the tests pass to QueryInterface and CoCreateInstance. The
// protected destructor stops callers from deleting through an IShape pointer, so only Release can
// end the object.
struct IShape : IUnknown {
    static constexpr IID iid = ole_guid("{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    virtual int corners() = 0;

protected:
    ~IShape() = default;
};

struct INamed : IDispatch {
    // INamed names IDispatch as its ole_base_interface, and the object test expects a query for
    // IID_IDispatch on a square to succeed because of it.
    static constexpr IID iid = ole_guid("{00000050-0000-0010-8000-00AA006D2EA4}");
    using ole_base_interface = IDispatch;
    virtual const char* name() = 0;

protected:
    ~INamed() = default;
};

// Incremented by each square constructor and decremented by each destructor, so a test can read it
// to see whether the last Release really destroyed the object.
int live_squares = 0;

class square final : public ole_object<IShape, INamed> {
public:
    square() { ++live_squares; }
    ~square() override { --live_squares; }
    int corners() override { return 4; }
    const char* name() override { return "square"; }
};

// CLSID_absent is never registered by the factory test, so it first serves as the unknown class;
// the next test then registers it and revokes it again.
constexpr CLSID CLSID_square = ole_guid("{00000100-0000-0010-8000-00AA006D2EA4}");
constexpr CLSID CLSID_absent = ole_guid("{00000010-0000-0010-8000-00AA006D2EA4}");

// COM initialised on the test's thread for its duration.
class com_scope {
public:
    // EXPECT_EQ on S_OK rather than a plain call: if an earlier test left the thread initialised,
    // this call would return S_FALSE and the test fails here.
    com_scope() { EXPECT_EQ(CoInitialize(nullptr), S_OK); }
    ~com_scope() { CoUninitialize(); }
};

// Lower-case hex is accepted on input and written back in upper case, and the braces are optional.
// The malformed list covers an empty text, empty braces, one digit too few, one too many, a wrong
// separator, a non-hex digit, and a closing brace with no opening one.
TEST(Guid, ParsesAndFormats) {
    GUID g;
    ASSERT_TRUE(ole_guid_from_string("{00025e15-0000-0000-c000-000000000046}", g));
    EXPECT_EQ(g.Data1, 0x00025E15u);
    EXPECT_EQ(g.Data4[0], 0xC0);
    EXPECT_EQ(g.Data4[7], 0x46);
    EXPECT_EQ(ole_guid_to_string(g), "{00025E15-0000-0000-C000-000000000046}");
    EXPECT_EQ(g, ole_guid("{00025E15-0000-0000-C000-000000000046}"));
    ASSERT_TRUE(ole_guid_from_string("6B29FC40-CA47-1067-B31D-00DD010662DA", g));
    EXPECT_EQ(g, IShape::iid);
    EXPECT_FALSE(g == INamed::iid);
    const char* malformed[] = {"",
                               "{}",
                               "{6B29FC40-CA47-1067-B31D-00DD010662D}",
                               "{6B29FC40-CA47-1067-B31D-00DD010662DAA}",
                               "{6B29FC40+CA47-1067-B31D-00DD010662DA}",
                               "{6B29FC4G-CA47-1067-B31D-00DD010662DA}",
                               "6B29FC40-CA47-1067-B31D-00DD010662DA}"};
    for (const char* text : malformed) EXPECT_FALSE(ole_guid_from_string(text, g)) << text;
}

TEST(Object, QueryInterfaceAndReferenceCounts) {
    auto* s = new square;
    // A new square starts with zero references, so its first AddRef returns 1.
    EXPECT_EQ(static_cast<IShape*>(s)->AddRef(), 1u);
    void* p = nullptr;
    ASSERT_EQ(static_cast<IShape*>(s)->QueryInterface(INamed::iid, &p), S_OK);
    EXPECT_STREQ(static_cast<INamed*>(p)->name(), "square");
    ASSERT_EQ(static_cast<IShape*>(s)->QueryInterface(IID_IDispatch, &p), S_OK);  // INamed's base
    ASSERT_EQ(static_cast<IShape*>(s)->QueryInterface(IID_IUnknown, &p), S_OK);
    // The IUnknown pointer must be the one reached through IShape, the first interface square
    // lists.
    EXPECT_EQ(p, static_cast<IUnknown*>(static_cast<IShape*>(s)));
    // A failing query writes null into the out argument, and a null out argument is rejected with
    // E_POINTER before anything is counted.
    EXPECT_EQ(static_cast<IShape*>(s)->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(static_cast<IShape*>(s)->QueryInterface(IShape::iid, nullptr), E_POINTER);
    // One from AddRef plus one for each of the three successful queries gives 1 + 3 = 4; the two
    // failing queries add nothing.
    EXPECT_EQ(ole_ref_count(static_cast<IShape*>(s)), 4u);
    // Release returns the references left, 3, 2 and then 1; the square stays alive until a Release
    // returns 0.
    for (ULONG left = 3; left > 0; --left) EXPECT_EQ(static_cast<IShape*>(s)->Release(), left);
    EXPECT_EQ(live_squares, 1);
    EXPECT_EQ(static_cast<IShape*>(s)->Release(), 0u);
    EXPECT_EQ(live_squares, 0);
}

// Assumes the test thread starts uninitialised, which holds only while every earlier test balances
// its CoInitialize calls.
TEST(Initialisation, PerThreadAndCounted) {
    EXPECT_FALSE(ole_is_com_initialized());
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    // The refused change of mode does not add to the count: two CoUninitialize calls below are
    // enough to reach uninitialised.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    bool other_thread_initialised = true;
    // Initialisation is per thread, so a new thread sees none even while this one is initialised
    // twice.
    std::thread([&] { other_thread_initialised = ole_is_com_initialized(); }).join();
    EXPECT_FALSE(other_thread_initialised);
    CoUninitialize();
    EXPECT_TRUE(ole_is_com_initialized());
    CoUninitialize();
    EXPECT_FALSE(ole_is_com_initialized());
    // After the extra call, a fresh CoInitialize still returns S_OK, which shows the count did not
    // drop below zero.
    CoUninitialize();  // one too many does nothing
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}

TEST(ClassRegistry, FactoryMakesObjectsByInterface) {
    com_scope com;
    auto* factory = new ole_class_factory<square>;
    {
        // The registration lasts for the block; once it ends, CoGetClassObject for the class gives
        // REGDB_E_CLASSNOTREG.
        ole_class_registration registration(CLSID_square, factory);
        ASSERT_TRUE(registration.ok());

        ole_com_ptr<IClassFactory> cf;
        ASSERT_EQ(CoGetClassObject(CLSID_square, CLSCTX_SERVER, nullptr, IID_IClassFactory, cf.out_void()), S_OK);
        ole_com_ptr<INamed> named;
        ASSERT_EQ(cf->CreateInstance(nullptr, INamed::iid, named.out_void()), S_OK);
        EXPECT_STREQ(named->name(), "square");
        // CreateInstance hands over exactly one reference, the one named holds.
        EXPECT_EQ(ole_ref_count(named.get()), 1u);
        ole_com_ptr<IShape> shape;
        ASSERT_EQ(named.query(shape), S_OK);
        EXPECT_EQ(shape->corners(), 4);

        ole_com_ptr<IShape> direct;
        // CoCreateInstance goes through the same registered factory and makes a second square,
        // hence live_squares becomes 2.
        ASSERT_EQ(CoCreateInstance(CLSID_square, nullptr, CLSCTX_ALL, IShape::iid, direct.out_void()), S_OK);
        EXPECT_EQ(live_squares, 2);

        void* none = nullptr;
        EXPECT_EQ(cf->CreateInstance(nullptr, IID_IClassFactory, &none), E_NOINTERFACE);
        // Neither an unsupported interface nor a non-null outer object leaves a square behind, so
        // live_squares stays at 2.
        EXPECT_EQ(cf->CreateInstance(named.get(), IShape::iid, &none), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(live_squares, 2);
    }
    // Leaving the block releases every holder and revokes the class, so both squares are gone.
    EXPECT_EQ(live_squares, 0);
    void* p = nullptr;
    EXPECT_EQ(CoGetClassObject(CLSID_square, CLSCTX_SERVER, nullptr, IID_IClassFactory, &p), REGDB_E_CLASSNOTREG);
}

TEST(ClassRegistry, UnknownClassAndUninitialisedThread) {
    // Preset to a non-null value so the test can check that the failing call clears it.
    void* p = reinterpret_cast<void*>(1);
    // Before com_scope the thread is uninitialised, and that error wins over the unknown class.
    EXPECT_EQ(CoGetClassObject(CLSID_absent, CLSCTX_SERVER, nullptr, IID_IClassFactory, &p), CO_E_NOTINITIALIZED);
    EXPECT_EQ(p, nullptr);
    com_scope com;
    EXPECT_EQ(CoGetClassObject(CLSID_absent, CLSCTX_SERVER, nullptr, IID_IClassFactory, &p), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoRevokeClassObject(987654), E_INVALIDARG);
    // The registry keeps a reference of its own until the class is revoked.
    auto* factory = new ole_class_factory<square>;
    // The test's own reference; registering adds the registry's, giving 2. Once the class is
    // revoked, the test's Release returns 0, which proves the registry dropped its reference.
    factory->AddRef();
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_absent, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    EXPECT_EQ(ole_ref_count(factory), 2u);
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(factory->Release(), 0u);
}

// Destruction runs in reverse order of declaration: moved releases first (3 to 2, traced as "2
// refs left"), copy is empty after the move and releases nothing, then held releases (2 to 1, "1
// refs left").
TEST(ComPtr, HoldsOneReferenceAndTracesItsRelease) {
    auto* s = new square;
    IShape* raw = s;
    raw->AddRef();
    {
        ole_test::trace_capture trace;
        {
            ole_com_ptr<IShape> held(raw);
            EXPECT_EQ(ole_ref_count(raw), 2u);
            ole_com_ptr<IShape> copy = held;
            EXPECT_EQ(ole_ref_count(raw), 3u);
            ole_com_ptr<IShape> moved = std::move(copy);
            EXPECT_TRUE(copy.empty());
            EXPECT_EQ(ole_ref_count(raw), 3u);
        }
        EXPECT_EQ(ole_ref_count(raw), 1u);
        EXPECT_TRUE(trace.contains("ole_com_ptr<T>::~ole_com_ptr() - 2 refs left"));
        EXPECT_TRUE(trace.contains("ole_com_ptr<T>::~ole_com_ptr() - 1 refs left"));
    }
    // An output argument releases what the holder still had, so nothing leaks.
    ole_com_ptr<IShape> holder(raw);
    // out() releases the holder's reference (2 to 1) and returns its now-null slot for a call to
    // fill.
    IShape** slot = holder.out();
    EXPECT_EQ(*slot, nullptr);
    EXPECT_EQ(ole_ref_count(raw), 1u);
    *slot = raw;  // the "call" hands its reference over
    // detach returns the pointer without releasing it, so the test's final Release is the one that
    // destroys the square.
    EXPECT_EQ(holder.detach(), raw);
    EXPECT_EQ(raw->Release(), 0u);
    EXPECT_EQ(live_squares, 0);
}

TEST(ComPtr, EmptyHolderAndNullCountAreAssertionReports) {
    ole_com_ptr<IShape> empty;
    // Each call must raise tk_mail_assertion carrying the given source name and line: one
    // dereferences an empty holder, the other asks for the count of a null pointer.
    ole_test::expect_assertion([&] { empty->corners(); }, "ole_ptr", 94);
    ole_test::expect_assertion([&] { ole_ref_count(nullptr); }, "ole_misc", 14);
}

}  // namespace

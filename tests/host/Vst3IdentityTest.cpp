// What a VST3 host reads from the plug-in's factory before it creates anything: the factory
// information, the two classes with their IDs, and the controller's MIDI mapping answers.
// These are the values hosts store in their projects, so they are checked byte for byte.
#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <cstring>
#include <dlfcn.h>
#include <string>

using namespace Steinberg;

namespace
{
// The path points to the x86_64 Linux binary inside the bundle.
const std::string kModulePath = std::string(MOTTLEWISP_VST3_BUNDLE) + "/Contents/x86_64-linux/Mottlewisp.so";

// Loads the module the way a host reads it before creating anything: dlopen, then ModuleEntry,
// then the factory. When a step fails, its member keeps its default value, and each test checks
// these members itself. The destructor undoes the steps in reverse order.
class Vst3Module
{
public:
    Vst3Module()
    {
        // RTLD_NOW resolves every symbol at load time, so an unresolved one makes dlopen fail here
        // rather than later.
        handle = dlopen(kModulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        using EntryFn = bool (*)(void*);
        using FactoryFn = IPluginFactory* (*) ();
        // If ModuleEntry is missing, entered stays false.
        if (auto entry = reinterpret_cast<EntryFn>(dlsym(handle, "ModuleEntry")))
            entered = entry(handle);
        if (auto getFactory = reinterpret_cast<FactoryFn>(dlsym(handle, "GetPluginFactory")))
            factory = getFactory();
    }

    ~Vst3Module()
    {
        // The factory lives inside the module, so it is released before ModuleExit and dlclose.
        if (factory != nullptr)
            factory->release();
        if (handle != nullptr)
        {
            using ExitFn = bool (*)();
            // ModuleExit is called only when ModuleEntry reported success.
            if (auto exitFn = reinterpret_cast<ExitFn>(dlsym(handle, "ModuleExit"));
                exitFn != nullptr && entered)
                exitFn();
            dlclose(handle);
        }
    }

    void* handle = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
};

// The four 32-bit words laid out as the SDK's inline UID does.
void expectClassId(const TUID actual, uint32 w0, uint32 w1, uint32 w2, uint32 w3)
{
    // INLINE_UID lays the words out in the SDK's byte order for the platform, so memcmp checks all
    // 16 bytes of the ID.
    const TUID expected = INLINE_UID(w0, w1, w2, w3);
    EXPECT_EQ(std::memcmp(actual, expected, sizeof(TUID)), 0);
}

// Packs four characters with the first in the top byte, so "ABCD" becomes 0x41424344.
constexpr uint32 fourCC(const char (&c)[5])
{
    // Casting to uint8 first keeps characters above 0x7F from sign-extending into the higher
    // bytes.
    return (uint32(uint8(c[0])) << 24) | (uint32(uint8(c[1])) << 16) | (uint32(uint8(c[2])) << 8) |
           uint32(uint8(c[3]));
}
} // namespace

TEST(Vst3Identity, FactoryAndClassesCarryTheProductIdentity)
{
    Vst3Module module;
    // dlerror gives the loader's reason when dlopen failed.
    ASSERT_NE(module.handle, nullptr) << dlerror();
    ASSERT_TRUE(module.entered);
    ASSERT_NE(module.factory, nullptr);

    PFactoryInfo factoryInfo;
    ASSERT_EQ(module.factory->getFactoryInfo(&factoryInfo), kResultOk);
    EXPECT_STREQ(factoryInfo.vendor, "QUIVEN");
    EXPECT_STREQ(factoryInfo.url, "https://www.quiven.audio");
    EXPECT_STREQ(factoryInfo.email, "");
    EXPECT_EQ(factoryInfo.flags, 16);

    // Index 0 is taken as the component and index 1 as the controller in the lookups below.
    ASSERT_EQ(module.factory->countClasses(), 2);

    IPluginFactory2* factory2 = nullptr;
    // IPluginFactory2 provides PClassInfo2, which carries the sub categories and SDK version
    // checked below. It is released as soon as both class infos have been read.
    ASSERT_EQ(module.factory->queryInterface(IPluginFactory2::iid, (void**) &factory2), kResultOk);

    PClassInfo2 component, controller;
    ASSERT_EQ(factory2->getClassInfo2(0, &component), kResultOk);
    ASSERT_EQ(factory2->getClassInfo2(1, &controller), kResultOk);
    factory2->release();

    EXPECT_STREQ(component.category, "Audio Module Class");
    EXPECT_STREQ(controller.category, "Component Controller Class");
    // The two class IDs share every word except the second.
    expectClassId(component.cid, 0xABCDEF01, 0x9182FAEB, fourCC("Qven"), fourCC("Za7z"));
    expectClassId(controller.cid, 0xABCDEF01, 0x1234ABCD, fourCC("Qven"), fourCC("Za7z"));

    // Both classes must report the same identity.
    for (const auto* info : {&component, &controller})
    {
        EXPECT_STREQ(info->name, "Mottlewisp");
        EXPECT_STREQ(info->vendor, "QUIVEN");
        EXPECT_STREQ(info->version, MOTTLEWISP_VERSION);
        EXPECT_STREQ(info->subCategories, "Fx");
        EXPECT_EQ(info->cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ(info->classFlags, 0u);
        // The SDK the wrapper was built with.
        EXPECT_STREQ(info->sdkVersion, kVstVersionString);
    }
}

TEST(Vst3Identity, TheControllerMapsNoMidiController)
{
    Vst3Module module;
    ASSERT_NE(module.factory, nullptr);

    PClassInfo controllerInfo;
    ASSERT_EQ(module.factory->getClassInfo(1, &controllerInfo), kResultOk);

    Vst::IEditController* controller = nullptr;
    // The controller is created directly from its class ID, with no component and no initialize
    // call.
    ASSERT_EQ(
        module.factory->createInstance(controllerInfo.cid, Vst::IEditController::iid, (void**) &controller),
        kResultOk);
    ASSERT_NE(controller, nullptr);

    Vst::IMidiMapping* mapping = nullptr;
    ASSERT_EQ(controller->queryInterface(Vst::IMidiMapping::iid, (void**) &mapping), kResultOk);
    ASSERT_NE(mapping, nullptr);
    {
        // Asks about every controller number on buses 0 and 1 and on all 16 channels. Each query
        // must answer kResultFalse, and a failure names the bus, channel and controller.
        for (int32 bus : {0, 1})
            for (int16 channel = 0; channel < 16; ++channel)
                for (Vst::CtrlNumber cc = 0; cc < Vst::kCountCtrlNumber; ++cc)
                {
                    Vst::ParamID id = 12345;
                    ASSERT_EQ(mapping->getMidiControllerAssignment(bus, channel, cc, id), kResultFalse)
                        << "bus " << bus << " channel " << channel << " controller " << cc;
                }
        // The mapping is released before the controller it was queried from.
        mapping->release();
    }
    controller->release();
}

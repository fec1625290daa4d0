// Config.ini as any bytes: loading every key, changing a value, saving.
#include "FuzzSupport.h"
#include "settings/AppSettings.h"
#include "settings/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietPlatform platform;
    const std::string dir = ScratchFolder();
    WriteBytes(dir + "/Config.ini", data, size);
    SettingsStore store(platform, dir);
    store.LoadSettings();
    IniFile ini(store.FilePath());
    // A value taken from the input itself, line breaks and all.
    const std::string value(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
    ini.SetString("OUTPUT", "DesDir", value);
    ini.SetString(value, value, "1");
    ini.GetInt("MP3", "LameBits", 11);
    ini.Save();
    store.SaveSettings();
    return 0;
}

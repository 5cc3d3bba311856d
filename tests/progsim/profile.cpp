/*
 * Supplies the device profiles and module images that a simulated programmer works with. Profiles
 * come from a built-in table, from profile JSON or from a manifest, and JSON entries can start
 * from a built-in or earlier profile and override single fields. Manifests have two forms, a flat
 * device list and one object per library file, and ManifestInfo answers lookups for both. The
 * parsers return an empty list on failure and give the reason through the error pointer, if there
 * is one. Module names are compared in a fixed ten-character form, so they pass through
 * moduleName() first.
 */
#include "tests/progsim/profile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <algorithm>
#include <cctype>

namespace progsim {

namespace {

// Cyrillic letters of CP866; everything else above 0x7F maps to '?'.
unsigned char cp866FromCodePoint(char32_t c)
{
    // The 48 letters from U+0410 to U+043F are contiguous in CP866, but the last 16 small letters
    // sit apart at 0xE0. So U+041D becomes 0x8D and U+0442 becomes 0xE2.
    if (c >= 0x0410 && c <= 0x043F)
        return static_cast<unsigned char>(0x80 + (c - 0x0410));
    if (c >= 0x0440 && c <= 0x044F)
        return static_cast<unsigned char>(0xE0 + (c - 0x0440));
    if (c == 0x0401)
        return 0xF0;
    if (c == 0x0451)
        return 0xF1;
    return '?';
}

// Characters that are not hex digits are dropped and the rest are paired, so "1E 8C" and "1E,8C"
// both give 0x1E, 0x8C. A last unpaired digit is ignored. Bytes must be written without a 0x
// prefix, because its 0 would count as a digit.
std::vector<std::uint8_t> hexBytes(const QString& s)
{
    std::vector<std::uint8_t> out;
    QByteArray clean;
    for (QChar ch : s)
        if (std::isxdigit(static_cast<unsigned char>(ch.toLatin1())))
            clean.append(ch.toLatin1());
    for (int i = 0; i + 1 < clean.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(clean.mid(i, 2).toUInt(nullptr, 16)));
    return out;
}

// Accepts numbers, booleans and strings, so a manifest may write 8192 or "0x2000". Fractions are
// cut off. A string that does not parse in full, such as "12ab", and any other JSON type give def.
long long numberOf(const QJsonValue& v, long long def)
{
    if (v.isDouble())
        return static_cast<long long>(v.toDouble());
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    if (v.isString()) {
        bool ok = false;
        const QString s = v.toString().trimmed();
        long long x = s.startsWith("0x", Qt::CaseInsensitive) ? s.mid(2).toLongLong(&ok, 16) : s.toLongLong(&ok, 10);
        return ok ? x : def;
    }
    return def;
}

// A string is read as hex digits, but array elements go through numberOf(): "10" gives 0x10, while
// ["10"] gives ten. Elements keep their low eight bits, and a value that is neither string nor
// array gives no bytes.
std::vector<std::uint8_t> bytesOf(const QJsonValue& v)
{
    if (v.isString())
        return hexBytes(v.toString());
    std::vector<std::uint8_t> out;
    for (const QJsonValue& e : v.toArray())
        out.push_back(static_cast<std::uint8_t>(numberOf(e, 0)));
    return out;
}

// The first of the keys that the object holds.
QJsonValue pick(const QJsonObject& o, std::initializer_list<const char*> keys)
{
    // The order of keys sets the precedence between aliases. A key that is present with a null
    // value still wins over a later one.
    for (const char* k : keys)
        if (o.contains(k))
            return o.value(k);
    return QJsonValue(QJsonValue::Undefined);
}

template <typename T>
void setNum(const QJsonObject& o, std::initializer_list<const char*> keys, T& field)
{
    // A missing key leaves the field alone, which is how values of a base profile survive. An
    // unreadable value keeps the old one too, as the field itself is passed as the default.
    const QJsonValue v = pick(o, keys);
    if (!v.isUndefined())
        field = static_cast<T>(numberOf(v, static_cast<long long>(field)));
}

void setBool(const QJsonObject& o, std::initializer_list<const char*> keys, bool& field)
{
    const QJsonValue v = pick(o, keys);
    if (!v.isUndefined())
        field = numberOf(v, field ? 1 : 0) != 0;
}

// Lays the keys present in o over p, which may already hold a copy of a base profile. Absent keys
// therefore mean "inherit", not "reset to default".
void applyFields(const QJsonObject& o, Profile& p)
{
    if (o.contains("id"))
        p.id = o.value("id").toString().toStdString();
    const QJsonValue mod = pick(o, {"module", "moduleName"});
    if (mod.isString())
        p.module = moduleName(mod.toString().toStdString());
    const QJsonValue dev = pick(o, {"device", "name"});
    if (dev.isString())
        p.device = dev.toString().toStdString();
    setNum(o, {"class", "devClass"}, p.devClass);
    setNum(o, {"size", "devSize"}, p.size);
    setNum(o, {"blank"}, p.blank);
    setNum(o, {"width", "dataWidth"}, p.width);
    setNum(o, {"mainStart"}, p.mainStart);
    // Must follow the class key, since it tests the class after any override. A class 2 entry
    // without its own mainStart gets 0x2000 even if its base had another value.
    if (p.devClass == 2 && pick(o, {"mainStart"}).isUndefined())
        p.mainStart = 0x2000;
    setNum(o, {"bootAddr"}, p.bootAddr);
    setNum(o, {"eeBase", "eeprBase"}, p.eeBase);
    setNum(o, {"eeSize", "eeprSz"}, p.eeSize);
    setNum(o, {"cfgSize"}, p.cfgSize);
    QJsonValue v = pick(o, {"cfgInit"});
    if (!v.isUndefined())
        p.cfgInit = bytesOf(v);
    setNum(o, {"encUnits"}, p.encUnits);
    v = pick(o, {"ident", "identBlock"});
    if (!v.isUndefined()) {
        const auto b = bytesOf(v);
        // Cleared first so that a short list does not keep the tail of the base's block. Bytes
        // beyond the block's size are ignored.
        p.ident.fill(0);
        for (std::size_t i = 0; i < b.size() && i < p.ident.size(); ++i)
            p.ident[i] = b[i];
    }
    v = pick(o, {"devIdents", "idents"});
    if (!v.isUndefined())
        p.devIdents = bytesOf(v);
    setNum(o, {"eraseKind"}, p.eraseKind);
    v = pick(o, {"sectors"});
    if (v.isArray()) {
        // A given list replaces the inherited one as a whole; a value that is not an array leaves
        // it unchanged. The cell and vector lists below follow the same rule.
        p.sectors.clear();
        for (const QJsonValue& e : v.toArray())
            p.sectors.push_back(static_cast<std::uint32_t>(numberOf(e, 0)));
    }
    setBool(o, {"sectorsFromTop"}, p.sectorsFromTop);
    setNum(o, {"protectKind"}, p.protectKind);
    setBool(o, {"pldSecured"}, p.pldSecured);
    v = pick(o, {"pldInit"});
    if (!v.isUndefined())
        p.pldInit = bytesOf(v);
    setBool(o, {"present"}, p.present);
    v = pick(o, {"socketIdents"});
    if (!v.isUndefined())
        p.socketIdents = bytesOf(v);
    v = pick(o, {"weakCells"});
    if (v.isArray()) {
        p.weakCells.clear();
        for (const QJsonValue& e : v.toArray())
            p.weakCells.push_back(static_cast<std::uint32_t>(numberOf(e, 0)));
    }
    v = pick(o, {"failVectors"});
    if (v.isArray()) {
        p.failVectors.clear();
        for (const QJsonValue& e : v.toArray())
            p.failVectors.push_back(static_cast<std::uint16_t>(numberOf(e, 0)));
    }
    setNum(o, {"busyUs"}, p.busyUs);
    // Read after busyUs, so busyMs wins when both are given. Whole milliseconds count: 2 gives
    // 2000.
    v = pick(o, {"busyMs"});
    if (!v.isUndefined())
        p.busyUs = static_cast<std::uint32_t>(numberOf(v, 0) * 1000);
    setNum(o, {"progressFrames"}, p.progressFrames);
    setBool(o, {"rle"}, p.rle);
    setNum(o, {"par"}, p.par);
    setBool(o, {"installed"}, p.installed);
    setNum(o, {"descFlags"}, p.descFlags);
    setNum(o, {"secretBits"}, p.secretBits);
    setNum(o, {"fuseCount"}, p.fuseCount);
    v = pick(o, {"texts"});
    if (v.isObject()) {
        const QJsonObject t = v.toObject();
        for (auto it = t.begin(); it != t.end(); ++it) {
            // Each listed key replaces both of its strings, while keys not listed keep the base's
            // texts. With a single string the second stays empty, and Profile::text() then falls
            // back to the first.
            const QJsonArray pair = it.value().toArray();
            std::array<std::string, 2> texts;
            if (pair.size() > 0)
                texts[0] = pair.at(0).toString().toStdString();
            if (pair.size() > 1)
                texts[1] = utf8ToCp866Sim(pair.at(1).toString().toStdString());
            p.texts[it.key().toStdString()] = texts;
        }
    }
}

// Copies the base profile, if one is named, and then applies the entry's own fields. An unknown
// base is reported through error alone and a profile is still returned, so callers must test the
// error string, not the result.
Profile profileFromJson(const QJsonObject& o, const std::vector<Profile>& earlier, std::string* error)
{
    Profile p;
    const QJsonValue base = pick(o, {"base", "profile"});
    if (base.isString()) {
        const std::string id = base.toString().toStdString();
        const Profile* b = findBuiltinProfile(id);
        // The loop runs to the end, so the latest earlier profile with this id wins, also over a
        // built-in one.
        for (const Profile& e : earlier)
            if (e.id == id)
                b = &e;
        if (b) {
            p = *b;
        } else if (error) {
            *error = "unknown base profile \"" + id + "\"";
        }
    }
    // Has to come after the base copy, which would otherwise overwrite the entry's own values.
    applyFields(o, p);
    // With no module from the entry or its base, the device name serves as the module name, and
    // the id if there is no device either.
    if (p.module.empty())
        p.module = moduleName(p.device.empty() ? p.id : p.device);
    return p;
}

// On failure out is left untouched and the return value is false; error may be null.
bool readFile(const std::string& path, QByteArray* out, std::string* error)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    *out = f.readAll();
    return true;
}

// Fills the fields that the built-in entries share. The device name is the module name after it
// was cut to ten characters, without its padding.
Profile make(const char* id, const char* module, int cls, std::uint32_t size)
{
    Profile p;
    p.id = id;
    p.module = moduleName(module);
    p.device = trimName(p.module);
    p.devClass = cls;
    p.size = size;
    // The same start address that applyFields() gives class 2 entries; the two have to agree.
    if (cls == 2)
        p.mainStart = 0x2000;
    return p;
}

std::vector<Profile> makeBuiltins()
{
    std::vector<Profile> v;
    {
        // Each entry begins with make() and sets just what differs, so a field not mentioned keeps
        // the default of Profile.
        Profile p = make("rom32k", "27C256", 1, 32768);
        p.eraseKind = 0;
        p.devIdents = {0x1E, 0x8C};
        v.push_back(p);
    }
    {
        Profile p = make("rom512k", "27C040", 1, 524288);
        p.eraseKind = 0;
        v.push_back(p);
    }
    {
        Profile p = make("word64k", "27C516", 1, 65536);
        p.width = 16;
        p.eraseKind = 0;
        v.push_back(p);
    }
    {
        Profile p = make("mcs96", "87C196KB", 2, 0x4000);
        p.eraseKind = 0;
        p.secretBits = 3;
        p.cfgSize = 1;
        v.push_back(p);
    }
    {
        Profile p = make("pic6", "PIC16F84", 6, 0x1008);
        p.bootAddr = 0x2000;
        p.eeBase = 0x4200;
        p.eeSize = 128;
        p.cfgSize = 2;
        p.cfgInit = {0xFF, 0x3F};
        p.devIdents = {0x29, 0x0C};
        p.ident = {};
        p.ident[0] = 2;
        p.ident[2] = 0x29;
        p.ident[3] = 0x0C;
        p.ident[4] = 0x3F;
        v.push_back(p);
    }
    {
        Profile p = make("avr19", "AT90S8515", 5, 8192);
        p.eeBase = 0x10000;
        p.eeSize = 512;
        p.cfgSize = 3;
        p.descFlags = 0x02;
        p.devIdents = {0x1E, 0x93, 0x01};
        std::array<std::uint8_t, 40> id{};
        id[0] = 19;
        id[2] = 0x1E;
        id[3] = 0x93;
        id[4] = 0x01;
        id[6] = 0xE1;
        id[7] = 0xD9;
        id[10] = 0xFF;
        id[11] = 0xA5;
        p.ident = id;
        v.push_back(p);
    }
    {
        Profile p = make("flash-sect", "29F040", 1, 524288);
        p.eraseKind = 0x60;
        p.protectKind = 1;
        // Eight sectors of 0x10000 bytes add up to the 524288 bytes of the device. A change of
        // size needs a matching sector list.
        p.sectors.assign(8, 0x10000);
        p.devIdents = {0x01, 0xA4};
        v.push_back(p);
    }
    {
        Profile p = make("flash-range", "29F800", 1, 0x100000);
        p.eraseKind = 0x40;
        v.push_back(p);
    }
    {
        Profile p = make("cls4", "CLS4DEV", 4, 8192);
        p.eraseKind = 0;
        v.push_back(p);
    }
    {
        Profile p = make("pld-seg", "PLDSEG", 10, 2048);
        p.blank = 0x00;
        p.eraseKind = 0x20;
        p.fuseCount = 2048;
        p.secretBits = 1;
        v.push_back(p);
    }
    {
        Profile p = make("pld-m3", "PLDM3", 11, 10240);
        p.blank = 0x00;
        p.eraseKind = 0x20;
        p.fuseCount = 29424;
        p.secretBits = 1;
        v.push_back(p);
    }
    {
        Profile p = make("pal", "PAL16L8", 9, 512);
        p.blank = 0x00;
        p.eraseKind = 0;
        p.fuseCount = 2048;
        v.push_back(p);
    }
    {
        Profile p = make("plm", "PLM", 8, 4096);
        p.blank = 0x00;
        p.eraseKind = 0;
        p.fuseCount = 1928;
        v.push_back(p);
    }
    // Runs once the table is complete, so an entry added above gets the texts without further
    // code. The second string is stored in CP866, not in the UTF-8 of this source.
    for (Profile& p : v) {
        p.texts[kTextNoDevice] = {"No device in socket", utf8ToCp866Sim("Нет микросхемы в панели")};
        p.texts[kTextProtected] = {"Sector is protected", utf8ToCp866Sim("Сектор защищён")};
    }
    return v;
}

}  // namespace

// Gives a name of exactly ten characters: longer ones are cut, shorter ones padded, so "27C256"
// gets four spaces. Applying it twice changes nothing. The module image maps use this form as
// their key.
std::string moduleName(const std::string& name)
{
    std::string s = name.substr(0, 10);
    s.resize(10, ' ');
    return s;
}

std::string trimName(const std::string& name)
{
    std::string s = name;
    // Trailing NULs are dropped as well as spaces; leading blanks stay.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

std::string Profile::text(const std::string& key, bool second) const
{
    auto it = texts.find(key);
    // An unknown key gives an empty string. A missing second text gives the first one instead, so
    // a caller that asks for it may get the other language.
    if (it == texts.end())
        return {};
    const std::string& t = it->second[second ? 1 : 0];
    return t.empty() ? it->second[0] : t;
}

const std::vector<Profile>& builtinProfiles()
{
    // Built on the first call and kept until the program ends, so pointers from
    // findBuiltinProfile() stay valid.
    static const std::vector<Profile> table = makeBuiltins();
    return table;
}

const Profile* findBuiltinProfile(const std::string& id)
{
    for (const Profile& p : builtinProfiles())
        if (p.id == id)
            return &p;
    return nullptr;
}

// The device name comes from the padded module name, so it too is limited to ten characters.
// Fields not set here keep the defaults of Profile.
Profile defaultProfile(const std::string& module)
{
    Profile p;
    p.id = "default";
    p.module = moduleName(module);
    p.device = trimName(p.module);
    p.size = 65536;
    return p;
}

// Accepts an array of profiles, an object with a "profiles" list, or a single profile object. One
// bad entry discards the whole result. An empty list is also a valid outcome, so error is what
// tells the two apart.
std::vector<Profile> parseProfilesJson(const std::string& json, std::string* error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &pe);
    if (doc.isNull()) {
        if (error)
            *error = "JSON: " + pe.errorString().toStdString() + " at offset " + std::to_string(pe.offset);
        return {};
    }
    QJsonArray list;
    if (doc.isArray())
        list = doc.array();
    else if (doc.object().contains("profiles"))
        list = doc.object().value("profiles").toArray();
    else
        list.append(doc.object());
    std::vector<Profile> out;
    // A local string is needed because error may be null or may already hold text, and the check
    // after each entry relies on it starting empty.
    std::string err;
    for (const QJsonValue& v : list) {
        if (!v.isObject()) {
            if (error)
                *error = "JSON: a profile is not an object";
            return {};
        }
        // The list built so far is passed as the possible bases, so an entry can refer only to
        // those before it. The new profile is a copy and does not depend on the vector when it
        // grows.
        out.push_back(profileFromJson(v.toObject(), out, &err));
        if (!err.empty()) {
            if (error)
                *error = err;
            return {};
        }
    }
    return out;
}

std::vector<Profile> loadProfilesJson(const std::string& path, std::string* error)
{
    QByteArray bytes;
    if (!readFile(path, &bytes, error))
        return {};
    return parseProfilesJson(bytes.toStdString(), error);
}

std::vector<Profile> parseManifest(const std::string& json, ManifestInfo* info, std::string* error)
{
    // With no directory, relative image paths are resolved against the working directory of the
    // process.
    return parseManifestIn(json, "", info, error);
}

namespace {

void defaultTexts(Profile& p)
{
    // Applies just when a device has no texts at all; one text of its own suppresses both
    // defaults. The strings repeat those in makeBuiltins(), so change them together.
    if (p.texts.empty()) {
        p.texts[kTextNoDevice] = {"No device in socket", utf8ToCp866Sim("Нет микросхемы в панели")};
        p.texts[kTextProtected] = {"Sector is protected", utf8ToCp866Sim("Сектор защищён")};
    }
}

QString pathIn(const std::string& dir, const QString& path)
{
    if (QFileInfo(path).isRelative() && !dir.empty())
        return QString::fromStdString(dir) + "/" + path;
    return path;
}

// A device of the generator's manifest: its index fields, the descriptor's
// idents, and for class 6 the EEPROM and tail addresses.
Profile generatorDevice(const QJsonObject& o)
{
    Profile p;
    p.device = o.value("name").toString().toStdString();
    p.id = p.device;
    p.module = moduleName(o.value("module").toString().toStdString());
    p.devClass = static_cast<int>(numberOf(o.value("class"), 0));
    p.size = static_cast<std::uint32_t>(numberOf(o.value("size"), 0));
    p.width = static_cast<int>(numberOf(o.value("width"), 8));
    // The blank value is a hex string here, not a number as in applyFields(). Its first byte
    // counts, and an empty or missing string means 0xFF.
    const std::vector<std::uint8_t> blank = hexBytes(o.value("blank").toString());
    p.blank = blank.empty() ? 0xFF : blank[0];
    if (p.devClass == 2)
        p.mainStart = 0x2000;
    p.devIdents = hexBytes(o.value("idents").toString());
    p.eeBase = static_cast<std::uint32_t>(numberOf(o.value("eeprBase"), 0));
    p.eeSize = static_cast<std::uint32_t>(numberOf(o.value("eeprSz"), 0));
    p.bootAddr = static_cast<std::uint32_t>(numberOf(o.value("bootAddr"), 0));
    // A module the library lacks is one the programmer lacks too.
    p.installed = numberOf(o.value("modulePresent"), 1) != 0;
    defaultTexts(p);
    return p;
}

// One library of the generator's manifest; the module images are read
// from the library file ("imageFile" at "offset", "size" bytes).
bool generatorLibrary(const QString& file, const QJsonObject& o, const std::string& dir, ManifestLibrary* lib,
                      std::string* error)
{
    lib->file = file.toStdString();
    lib->model = static_cast<int>(numberOf(o.value("model"), 0));
    const QByteArray id = o.value("moduleId").toString().toLatin1();
    // An id of any other length is ignored and the field keeps its initial value.
    if (id.size() == 3)
        lib->moduleId = std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(id[0]), static_cast<std::uint8_t>(id[1]),
                                                    static_cast<std::uint8_t>(id[2])};
    const QJsonObject mon = o.value("monitor").toObject();
    lib->monitorVersion = mon.value("version").toString().toStdString();
    // The image length is the file size less 32, never below 0: 512 gives 480 and 20 gives 0.
    // Without a size the field is not touched.
    if (mon.contains("size"))
        lib->monitorImageLen = static_cast<std::uint32_t>(std::max<long long>(numberOf(mon.value("size"), 32) - 32, 0));
    // Caches files by path, so modules that lie in the same library file cause a single read.
    std::map<QString, QByteArray> files;
    for (const QJsonValue& m : o.value("modules").toArray()) {
        const QJsonObject mo = m.toObject();
        const QString path = pathIn(dir, mo.value("imageFile").toString());
        auto f = files.find(path);
        if (f == files.end()) {
            QByteArray bytes;
            if (!readFile(path.toStdString(), &bytes, error))
                return false;
            f = files.emplace(path, bytes).first;
        }
        const long long at = numberOf(mo.value("offset"), 0);
        const long long size = numberOf(mo.value("size"), 0);
        // The module must lie wholly inside the file: with 100 bytes, offset 90 and size 10 pass,
        // while size 11 fails. A missing size reads as 0 and is refused.
        if (at < 0 || size <= 0 || at + size > f->second.size()) {
            if (error)
                *error = "manifest: module " + mo.value("name").toString().toStdString() + " lies outside " +
                         path.toStdString();
            return false;
        }
        const char* b = f->second.constData() + at;
        // The bytes are copied, because the cache that b points into ends with this function. If a
        // name occurs twice, the later image replaces the earlier one.
        lib->moduleImages[moduleName(mo.value("name").toString().toStdString())].assign(b, b + size);
    }
    return true;
}

}  // namespace

// Returns the first library with this model, or null. The pointer leads into libraries and is lost
// when that vector changes.
const ManifestLibrary* ManifestInfo::libraryFor(int model) const
{
    for (const ManifestLibrary& l : libraries)
        if (l.model == model)
            return &l;
    return nullptr;
}

std::string ManifestInfo::monitorVersionFor(int model) const
{
    // A value for the whole manifest, as the flat form sets it, takes precedence over the one of
    // the model's library.
    if (!monitorVersion.empty())
        return monitorVersion;
    const ManifestLibrary* l = libraryFor(model);
    return l ? l->monitorVersion : std::string();
}

std::optional<std::uint32_t> ManifestInfo::monitorImageLenFor(int model) const
{
    if (monitorImageLen)
        return monitorImageLen;
    const ManifestLibrary* l = libraryFor(model);
    return l ? l->monitorImageLen : std::nullopt;
}

// The module name must already be padded by moduleName(), since the lookup is exact. Images of the
// flat form are tried first, then the model's library. The result points into this object, and
// null means neither has the image.
const std::vector<std::uint8_t>* ManifestInfo::moduleImageFor(int model, const std::string& module) const
{
    auto it = moduleImages.find(module);
    if (it != moduleImages.end())
        return &it->second;
    if (const ManifestLibrary* l = libraryFor(model)) {
        auto li = l->moduleImages.find(module);
        if (li != l->moduleImages.end())
            return &li->second;
    }
    return nullptr;
}

std::vector<Profile> parseManifestIn(const std::string& json, const std::string& dir, ManifestInfo* info,
                                     std::string* error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &pe);
    if (doc.isNull()) {
        if (error)
            *error = "manifest: " + pe.errorString().toStdString();
        return {};
    }
    const QJsonObject top = doc.object();
    // The key "devices" at the top decides the form. An object without it is taken as a map from
    // library file to library, so an empty object gives an empty list and no error.
    if (doc.isObject() && !top.contains("devices")) {
        // The generator's form: one object per library file.
        std::vector<Profile> out;
        for (auto it = top.begin(); it != top.end(); ++it) {
            const QJsonObject lo = it.value().toObject();
            if (!lo.value("devices").isArray()) {
                if (error)
                    *error = "manifest: " + it.key().toStdString() + " lists no devices";
                return {};
            }
            for (const QJsonValue& v : lo.value("devices").toArray()) {
                Profile p = generatorDevice(v.toObject());
                // Several libraries may list the same device and module; the first one met is kept
                // and later ones are skipped, whatever their other fields say.
                const bool seen = std::any_of(out.begin(), out.end(), [&](const Profile& q) {
                    return q.device == p.device && q.module == p.module;
                });
                if (!seen)
                    out.push_back(p);
            }
            // A library is added to info only once it has been read in full. Those added before a
            // failure remain there, so info should not be used after an error.
            ManifestLibrary lib;
            if (!generatorLibrary(it.key(), lo, dir, &lib, error))
                return {};
            if (info)
                info->libraries.push_back(lib);
        }
        return out;
    }
    const QJsonArray devices = doc.isArray() ? doc.array() : top.value("devices").toArray();
    std::vector<Profile> out;
    std::string err;
    for (const QJsonValue& v : devices) {
        const QJsonObject o = v.toObject();
        // Flat entries use the same fields and base rules as profile JSON, with earlier devices of
        // this manifest as possible bases.
        Profile p = profileFromJson(o, out, &err);
        if (!err.empty()) {
            if (error)
                *error = "manifest: " + err;
            return {};
        }
        // A device whose module the programmer lacks from the start.
        const QJsonValue inst = pick(o, {"installed", "inProgrammer"});
        // Adds the alias "inProgrammer", which applyFields() does not know. An unreadable value
        // counts as installed.
        if (!inst.isUndefined())
            p.installed = numberOf(inst, 1) != 0;
        defaultTexts(p);
        out.push_back(p);
    }
    if (info) {
        const QJsonObject mon = top.value("monitor").toObject();
        if (mon.contains("version"))
            info->monitorVersion = mon.value("version").toString().toStdString();
        // A stated image length is taken as it is and goes before one worked out from "size".
        const QJsonValue len = pick(mon, {"imageLen", "sentLen"});
        if (!len.isUndefined())
            info->monitorImageLen = static_cast<std::uint32_t>(numberOf(len, 0));
        else if (mon.contains("size"))
            info->monitorImageLen = static_cast<std::uint32_t>(numberOf(mon.value("size"), 32) - 32);
        for (const QJsonValue& m : top.value("modules").toArray()) {
            const QJsonObject mo = m.toObject();
            const std::string name = moduleName(mo.value("name").toString().toStdString());
            std::vector<std::uint8_t> image;
            // Inline bytes take precedence over a file when both are given.
            if (mo.contains("image")) {
                image = bytesOf(mo.value("image"));
            } else if (mo.contains("imageFile")) {
                QString path = mo.value("imageFile").toString();
                if (QFileInfo(path).isRelative() && !dir.empty())
                    path = QString::fromStdString(dir) + "/" + path;
                QByteArray b;
                if (!readFile(path.toStdString(), &b, error))
                    return {};
                image.assign(b.begin(), b.end());
            }
            // An empty image is not stored, so moduleImageFor() goes on to the library or returns
            // null instead of handing out zero bytes.
            if (!image.empty())
                info->moduleImages[name] = image;
        }
    }
    return out;
}

std::vector<Profile> loadManifest(const std::string& path, ManifestInfo* info, std::string* error)
{
    QByteArray bytes;
    if (!readFile(path, &bytes, error))
        return {};
    // Image paths are relative to the manifest's own folder, so the result does not depend on
    // where the process was started.
    const std::string dir = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
    return parseManifestIn(bytes.toStdString(), dir, info, error);
}

std::string utf8ToCp866Sim(const std::string& utf8)
{
    std::string out;
    const QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // Works on whole code points, so each character gives one byte, and one outside the 16-bit
    // range becomes a single '?' rather than two. "Нет" shrinks from six UTF-8 bytes to 8D A5 E2.
    for (char32_t c : s.toUcs4()) {
        if (c < 0x80)
            out.push_back(static_cast<char>(c));
        else
            out.push_back(static_cast<char>(cp866FromCodePoint(c)));
    }
    return out;
}

}  // namespace progsim

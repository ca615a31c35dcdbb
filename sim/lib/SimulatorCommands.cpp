/*
 * Turns operator text lines into actions on the VirtualBus and the SimulatorServer, and keeps a
 * list of the devices it plugged, each with its bus id, model name, bus adapter and bootloader.
 * execute splits the line, prunes devices that have left the bus, and dispatches on the first
 * word. Each handler answers with text starting "ok" or "error: ". Transport faults go to the
 * server, while flash faults go to one device's bootloader. forgetUnplugged keeps a restarted T8
 * tracked by following its bootloader onto its new bus id.
 */
#include "SimulatorCommands.h"

#include "K3Bootloader.h"
#include "M5Bootloader.h"
#include "SimulatorServer.h"
#include "T8Application.h"
#include "T8Bootloader.h"
#include "VirtualBus.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// The help text begins with "ok" so it fits the answer convention.
const char *const Help =
    "ok commands: plug <K3|M5|T8|T8V1|T8APP> [version] [serial-hex] [flash-file]; unplug [id]; dump <file> [id]; "
    "fault drop [count] | vanish <count> | delay <us> | erase-refused [skip] | readback-differs [skip] | "
    "wrong-header [skip] | none; list; help";

QString error(const QString &text)
{
    return QStringLiteral("error: ") + text;
}

bool parseCount(const QString &text, int *value)
{
    // toInt accepts a sign, so "-1" parses. On failure the value is 0 and the result is false.
    bool ok = false;
    *value = text.toInt(&ok);
    return ok;
}

} // namespace

SimulatorCommands::SimulatorCommands(VirtualBus *bus, SimulatorServer *server) : m_bus(bus), m_server(server) {}

SimulatorCommands::~SimulatorCommands() = default;

QString SimulatorCommands::execute(const QString &line)
{
    // Runs of whitespace are split with empty parts skipped, so leading, trailing or doubled
    // spaces add no empty arguments.
    QStringList args = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (args.isEmpty())
        return error(QStringLiteral("empty command"));
    // Only the command word is lower-cased; arguments such as file paths keep their case.
    const QString command = args.takeFirst().toLower();
    // Pruning before every command keeps find and list from returning devices that were unplugged
    // by a vanish fault, a restart or another client.
    forgetUnplugged();
    if (command == QLatin1String("plug"))
        return plug(args);
    if (command == QLatin1String("unplug"))
        return unplug(args);
    if (command == QLatin1String("dump"))
        return dump(args);
    if (command == QLatin1String("fault"))
        return fault(args);
    if (command == QLatin1String("list"))
        return list();
    if (command == QLatin1String("help"))
        return QString::fromLatin1(Help);
    return error(QStringLiteral("unknown command %1 (try help)").arg(command));
}

QString SimulatorCommands::makeBootloader(const QString &model, const QStringList &args, Device *device)
{
    QString version;
    QByteArray serial;
    // args.at(0) is the model, so the version, serial and flash file sit at 1, 2 and 3.
    if (args.size() > 1) {
        // Requires three dotted decimal numbers: "1.4.12" passes, while "1.4" and "v1.4.12" fail.
        if (!QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(args.at(1)).hasMatch())
            return QStringLiteral("version must be major.minor.patch");
        version = args.at(1);
    }
    if (args.size() > 2) {
        serial = QByteArray::fromHex(args.at(2).toLatin1());
        // Re-encoding with toHex and comparing against the lower-cased input rejects anything
        // other than exactly 24 hex digits, whatever fromHex made of it. Upper-case digits are
        // accepted.
        if (serial.size() != 12 || serial.toHex() != args.at(2).toLower().toLatin1())
            return QStringLiteral("serial must be 24 hexadecimal digits");
    }
    // Profile defaults stand for every argument not given.
    if (model == QLatin1String("K3")) {
        K3Bootloader::Profile profile;
        if (!version.isEmpty())
            profile.version = version;
        if (!serial.isEmpty())
            profile.serial = serial;
        device->bootloader = std::make_shared<K3Bootloader>(profile);
    } else if (model == QLatin1String("M5")) {
        M5Bootloader::Profile profile;
        if (!version.isEmpty())
            profile.version = version;
        if (!serial.isEmpty())
            profile.uniqueId = serial;
        device->bootloader = std::make_shared<M5Bootloader>(profile);
    } else {
        T8Bootloader::Profile profile;
        if (!version.isEmpty())
            profile.version = version;
        if (!serial.isEmpty())
            profile.uniqueId = serial;
        if (model == QLatin1String("T8V1"))
            profile.productId = T8Bootloader::BootV1ProductId;
        device->bootloader = std::make_shared<T8Bootloader>(profile);
    }
    // The file is written into flash starting at FlashBase after the profile has been installed. A
    // file larger than FlashSize is refused.
    if (args.size() > 3) {
        QFile file(args.at(3));
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read %1").arg(args.at(3));
        const QByteArray flash = file.readAll();
        if (flash.size() > FlashBootloader::FlashSize)
            return QStringLiteral("flash file is larger than the adapter's %1 bytes").arg(FlashBootloader::FlashSize);
        device->bootloader->setFlash(FlashBootloader::FlashBase, flash);
    }
    // Every model except T8APP is its bootloader on the bus. T8APP keeps the bootloader for dump,
    // flash faults and its restart.
    device->adapter = device->bootloader;
    if (model == QLatin1String("T8APP")) {
        device->adapter = std::make_shared<T8Application>(
            m_bus, std::static_pointer_cast<T8Bootloader>(device->bootloader));
    }
    return QString();
}

QString SimulatorCommands::plug(const QStringList &args)
{
    if (args.isEmpty())
        return error(QStringLiteral("plug needs a model"));
    Device device;
    // The model is upper-cased so "t8app" is accepted; the error message echoes the text as typed.
    device.model = args.at(0).toUpper();
    const QStringList models{QStringLiteral("K3"), QStringLiteral("M5"), QStringLiteral("T8"), QStringLiteral("T8V1"),
                             QStringLiteral("T8APP")};
    if (!models.contains(device.model))
        return error(QStringLiteral("unknown model %1").arg(args.at(0)));
    const QString problem = makeBootloader(device.model, args, &device);
    if (!problem.isEmpty())
        return error(problem);
    // Nothing reaches the bus until all arguments have parsed, so a failed plug leaves the bus
    // unchanged.
    device.id = m_bus->plug(device.adapter);
    m_devices.append(device);
    return QStringLiteral("ok plugged %1 as #%2").arg(device.model).arg(device.id);
}

QString SimulatorCommands::unplug(const QStringList &args)
{
    // Without an argument, value(0) is empty and find picks the last device plugged.
    const Device *device = find(args.value(0));
    if (!device)
        return error(QStringLiteral("no such adapter plugged"));
    const quint64 id = device->id;
    m_bus->unplug(id);
    // Pruning right away drops the entry. A T8APP is removed as well, since its bootloader was
    // never on the bus.
    forgetUnplugged();
    return QStringLiteral("ok unplugged #%1").arg(id);
}

QString SimulatorCommands::dump(const QStringList &args)
{
    if (args.isEmpty())
        return error(QStringLiteral("dump needs a file"));
    // The id is the optional second argument.
    const Device *device = find(args.value(1));
    if (!device)
        return error(QStringLiteral("no such adapter plugged"));
    if (!device->bootloader)
        return error(QStringLiteral("%1 has no flash model").arg(device->model));
    const QByteArray flash = device->bootloader->dump();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // dump leaves any existing file intact.
    QSaveFile file(args.at(0));
    if (!file.open(QIODevice::WriteOnly) || file.write(flash) != flash.size() || !file.commit())
        return error(QStringLiteral("cannot write %1").arg(args.at(0)));
    return QStringLiteral("ok dumped %1 bytes of #%2 to %3").arg(flash.size()).arg(device->id).arg(args.at(0));
}

QString SimulatorCommands::fault(const QStringList &args)
{
    if (args.isEmpty())
        return error(QStringLiteral("fault needs a name"));
    const QString name = args.at(0).toLower();
    int value = 0;
    // A second argument that is not a number is an error for every fault name, including "none".
    const bool hasValue = args.size() > 1 && parseCount(args.at(1), &value);
    if (args.size() > 1 && !hasValue)
        return error(QStringLiteral("%1 is not a number").arg(args.at(1)));

    if (name == QLatin1String("none")) {
        m_server->clearFaults();
        for (const Device &device : qAsConst(m_devices)) {
            if (device.bootloader)
                device.bootloader->clearFaults();
        }
        return QStringLiteral("ok faults cleared");
    }
    if (name == QLatin1String("drop")) {
        // With no count, -1 drops every reply until the fault is cleared.
        m_server->setDropReplies(hasValue ? value : -1);
        return QStringLiteral("ok replies dropped: %1").arg(hasValue ? QString::number(value) : QStringLiteral("all"));
    }
    if (name == QLatin1String("vanish")) {
        // Only a positive count is accepted, because 0 and -1 both mean the fault is off in the
        // transport.
        if (!hasValue || value <= 0)
            return error(QStringLiteral("vanish needs a positive count"));
        m_server->setVanishAfter(value);
        return QStringLiteral("ok the adapter vanishes after %1 reports").arg(value);
    }
    if (name == QLatin1String("delay")) {
        if (!hasValue || value < 0)
            return error(QStringLiteral("delay needs microseconds"));
        m_server->setReportDelayUs(value);
        return QStringLiteral("ok %1 us per report").arg(value);
    }

    // Anything not handled above must be one of the three flash faults.
    FlashBootloader::Fault flashFault;
    if (name == QLatin1String("erase-refused"))
        flashFault = FlashBootloader::EraseRefused;
    else if (name == QLatin1String("readback-differs"))
        flashFault = FlashBootloader::ReadBackDiffers;
    else if (name == QLatin1String("wrong-header"))
        flashFault = FlashBootloader::WrongHeader;
    else
        return error(QStringLiteral("unknown fault %1").arg(name));
    // Flash faults always go to the last device plugged; there is no id argument.
    const Device *device = find(QString());
    if (!device || !device->bootloader)
        return error(QStringLiteral("%1 needs a plugged adapter with a bootloader").arg(name));
    // The optional number is passed through as the skip count, 0 when absent.
    device->bootloader->setFault(flashFault, hasValue ? value : 0);
    return QStringLiteral("ok %1 on #%2").arg(name).arg(device->id);
}

QString SimulatorCommands::list()
{
    // The first line gives the count. Each device then gets a line such as "#3 M5 0e3a:b471", with
    // ids as four lower-case hex digits.
    QStringList lines{QStringLiteral("ok %1 plugged").arg(m_devices.size())};
    for (const Device &device : qAsConst(m_devices)) {
        lines << QStringLiteral("#%1 %2 %3:%4")
                     .arg(device.id)
                     .arg(device.model)
                     .arg(device.adapter->vendorId(), 4, 16, QLatin1Char('0'))
                     .arg(device.adapter->productId(), 4, 16, QLatin1Char('0'));
    }
    return lines.join(QLatin1Char('\n'));
}

const SimulatorCommands::Device *SimulatorCommands::find(const QString &idText)
{
    if (m_devices.isEmpty())
        return nullptr;
    if (idText.isEmpty())
        return &m_devices.last();
    // The id is accepted with or without a leading '#'.
    const quint64 id = idText.startsWith(QLatin1Char('#')) ? idText.mid(1).toULongLong() : idText.toULongLong();
    for (const Device &device : qAsConst(m_devices)) {
        if (device.id == id)
            return &device;
    }
    return nullptr;
}

void SimulatorCommands::forgetUnplugged()
{
    // Walking backwards lets removeAt run without skipping the next entry.
    for (int i = m_devices.size() - 1; i >= 0; --i) {
        Device &device = m_devices[i];
        if (m_bus->isPlugged(device.id))
            continue;
        // A T8 restarted from normal operation is back on the bus as its bootloader.
        const quint64 bootloaderId = device.bootloader ? busId(device.bootloader.get()) : 0;
        // This applies only when the adapter is not the bootloader (a T8APP) and the bootloader
        // now has its own bus id. The entry is then re-pointed at the bootloader and renamed T8. A
        // plain bootloader that left gets id 0 and is removed.
        if (bootloaderId && device.adapter != device.bootloader) {
            device.id = bootloaderId;
            device.adapter = device.bootloader;
            device.model = QStringLiteral("T8");
            continue;
        }
        m_devices.removeAt(i);
    }
}

quint64 SimulatorCommands::busId(const VirtualAdapter *adapter) const
{
    // A linear search by object identity over every id on the bus; 0 means the adapter is not
    // plugged.
    for (quint64 id : m_bus->ids()) {
        if (m_bus->adapter(id).get() == adapter)
            return id;
    }
    return 0;
}

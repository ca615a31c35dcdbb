#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class FlashBootloader;
class SimulatorServer;
class VirtualAdapter;
class VirtualBus;

// The simulator's operator commands, one text line each; every answer starts with "ok" or
// "error:". Use from the thread the server lives on.
//   plug <K3|M5|T8|T8V1|T8APP> [version] [serial-hex] [flash-file]
//                               (M5, T8: the serial is the unique id; T8 and T8V1 are in upgrade
//                               mode as 0xB275 and 0xB270, T8APP in normal operation restarts
//                               into 0xB275 when told to)
//   unplug [id]                 the given adapter, or the last one plugged
//   dump <file> [id]            write the adapter's whole flash to a file
//   fault drop [count]          replies never come (count reports, default all)
//   fault vanish <count>        the adapter is unplugged after count more reports
//   fault delay <microseconds>  time each report takes
//   fault erase-refused|readback-differs|wrong-header [skip]   bootloader faults
//   fault none                  clear every fault
//   list | help
class SimulatorCommands
{
public:
    SimulatorCommands(VirtualBus *bus, SimulatorServer *server);
    ~SimulatorCommands();

    QString execute(const QString &line);

private:
    struct Device
    {
        quint64 id = 0;
        QString model;
        std::shared_ptr<VirtualAdapter> adapter;
        std::shared_ptr<FlashBootloader> bootloader;
    };

    QString plug(const QStringList &args);
    // A bootloader (and for T8APP the adapter in normal operation around it) from the plug
    // arguments after the model; error text on failure.
    QString makeBootloader(const QString &model, const QStringList &args, Device *device);
    QString unplug(const QStringList &args);
    QString dump(const QStringList &args);
    QString fault(const QStringList &args);
    QString list();
    // The plugged device with the given id text, or the last one plugged when the text is empty.
    const Device *find(const QString &idText);
    void forgetUnplugged();
    quint64 busId(const VirtualAdapter *adapter) const;

    VirtualBus *m_bus;
    SimulatorServer *m_server;
    QList<Device> m_devices;
};

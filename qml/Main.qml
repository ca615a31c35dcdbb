import QtQuick 2.15
import QtQuick.Window 2.15

Window {
    id: window
    width: 550
    height: 720
    visible: true
    flags: Qt.Window | Qt.FramelessWindowHint
    title: Qt.application.name + " v" + Qt.application.version
}

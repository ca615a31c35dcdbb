import QtQuick 2.15
import QtQuick.Templates 2.15 as T

// The window's frame (header, footer band, drag area, messages) is all of its first frame;
// its content (page stack, buttons, language list) is built right after it, off the path of
// that frame.
T.ApplicationWindow {
    id: window
    objectName: "mainWindow"

    readonly property var device: firmwareManage ? firmwareManage.currentDevice : null
    // The page stack, once the content is built.
    readonly property var stack: content.item ? content.item.stack : null
    readonly property bool ready: content.status === Loader.Ready
    // The header's message tool tip, made when the first message comes.
    property var messageTip: null
    readonly property color infoColor: "#28a7e1"
    readonly property color errorColor: "#ff0000"

    visible: true
    flags: Qt.FramelessWindowHint | Qt.Window
    title: Qt.application.name + " v" + Qt.application.version
    width: 550
    height: 720
    minimumWidth: 550
    maximumWidth: 550
    minimumHeight: 720
    maximumHeight: 720
    // The style's light background and dimming colours.
    color: "#ffffff"
    overlay.modal: Rectangle { color: "#33000000" }
    overlay.modeless: Rectangle { color: "#33000000" }

    // The scene of the first frame is complete at its first animation step (on this thread,
    // whatever the render loop): the content is built after it.
    onAfterAnimating: {
        if (!content.active)
            Qt.callLater(function() { content.active = true })
    }

    // Shows text in the header's tool tip, replacing the message shown before.
    function showMessage(text, color, timeout) {
        var escaped = String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;")
                                  .replace(/>/g, "&gt;").replace(/\n/g, "<br>")
        // Its type is loaded here, not with the window: most starts show no message at all.
        if (!messageTip)
            messageTip = Qt.createComponent("components/MessageTip.qml").createObject(header)
        messageTip.text = "<font color=\"" + color + "\">" + escaped + "</font>"
        messageTip.showFor(timeout > 0 ? timeout : 3000)
    }

    function bringToFront() {
        flags = Qt.FramelessWindowHint | Qt.Window | Qt.WindowStaysOnTopHint
        flags = Qt.FramelessWindowHint | Qt.Window
        raise()
        requestActivate()
    }

    Gradient {
        id: headerGradient
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: "#2dbdff" }
        GradientStop { position: 1; color: "#0093d5" }
    }

    MouseArea {
        objectName: "windowDragArea"
        anchors.fill: parent
        onPressed: window.startSystemMove()
    }

    Rectangle {
        id: header
        objectName: "header"
        width: parent.width
        height: window.stack && window.stack.depth > 1 ? 242 : 128
        radius: 18
        gradient: headerGradient

        // Square top corners: only the lower corners of the header are rounded.
        Rectangle {
            width: parent.width
            height: 36
            gradient: headerGradient
        }
    }

    Rectangle {
        objectName: "footerBand"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 58
        color: "#f5f5f5"
    }

    // Built once the first frame is on its way; its items see this file's ids (window, header).
    Loader {
        id: content
        anchors.fill: parent
        active: false
        source: "qrc:/components/WindowContent.qml"
        onStatusChanged: {
            if (status === Loader.Error) {
                console.error("The window's content could not be built")
                Qt.exit(-1)
            }
        }
    }

    Connections {
        target: firmwareManage
        function onMessageError(error, timeout) {
            window.showMessage(error, window.errorColor, timeout === undefined ? 3000 : timeout)
        }
        function onMessageInfo(info, timeout) {
            window.showMessage(info, window.infoColor, timeout === undefined ? 3000 : timeout)
        }
    }

    Connections {
        target: window.device
        ignoreUnknownSignals: true
        function onError(error) { window.showMessage(error, window.errorColor, 3000) }
        function onMessage(message) { window.showMessage(message, window.infoColor, 1000) }
    }

    Connections {
        target: typeof global !== "undefined" ? global : null
        ignoreUnknownSignals: true
        function onShowMessage(msg) {
            window.showMessage(msg, "#FF0000", 3000)
            window.bringToFront()
        }
    }
}

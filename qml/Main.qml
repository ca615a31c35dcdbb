import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Universal 2.15
import QtQuick.Controls.Universal.impl 2.15
import QtQuick.Templates 2.15 as T
import "controls" as C
import "js/font-awesome.js" as FA

// The window and the page stack are built on the templates with the style's colours, dimming
// and transitions, which spares loading the style's own window and stack at start.
T.ApplicationWindow {
    id: window
    objectName: "mainWindow"

    readonly property var device: firmwareManage ? firmwareManage.currentDevice : null
    readonly property alias stack: stack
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
    color: Universal.background
    overlay.modal: Rectangle { color: window.Universal.baseLowColor }
    overlay.modeless: Rectangle { color: window.Universal.baseLowColor }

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

    // The style's keyboard focus frame, around controls that ask for it.
    FocusRectangle {
        parent: window.activeFocusControl
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        visible: parent && !!parent.useSystemFocusVisuals && !!parent.visualFocus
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
        height: stack.depth > 1 ? 242 : 128
        radius: 18
        gradient: headerGradient

        // Square top corners: only the lower corners of the header are rounded.
        Rectangle {
            width: parent.width
            height: 36
            gradient: headerGradient
        }
    }

    T.StackView {
        id: stack
        objectName: "stack"
        // The width comes from the window, not from anchors: anchors apply only once the
        // window has laid out its content, after the first page was made and laid out its
        // texts at no width; the texts would be laid out a second time.
        x: 36
        width: window.width - 72
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        initialItem: "qrc:/GuideStart.qml"
        onDepthChanged: if (depth > 1) backLoader.active = true

        popEnter: Transition {
            ParallelAnimation {
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200; easing.type: Easing.InQuint }
                NumberAnimation { property: "x"; from: (stack.mirrored ? -0.3 : 0.3) * -stack.width; to: 0; duration: 400; easing.type: Easing.OutCubic }
            }
        }
        popExit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 200; easing.type: Easing.OutQuint }
        }
        pushEnter: Transition {
            ParallelAnimation {
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200; easing.type: Easing.InQuint }
                NumberAnimation { property: "x"; from: (stack.mirrored ? -0.3 : 0.3) * stack.width; to: 0; duration: 400; easing.type: Easing.OutCubic }
            }
        }
        pushExit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 200; easing.type: Easing.OutQuint }
        }
        replaceEnter: Transition {
            ParallelAnimation {
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200; easing.type: Easing.InQuint }
                NumberAnimation { property: "x"; from: (stack.mirrored ? -0.3 : 0.3) * stack.width; to: 0; duration: 400; easing.type: Easing.OutCubic }
            }
        }
        replaceExit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 200; easing.type: Easing.OutQuint }
        }
    }

    T.AbstractButton {
        id: closeButton
        objectName: "closeButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        width: 24
        height: 24
        contentItem: Image {
            source: "qrc:/images/close.png"
            sourceSize: Qt.size(24, 24)
            opacity: closeButton.pressed ? 0.5 : 1
        }
        onClicked: firmwareManage.close()
    }

    // The administration entry is hidden in this version: nothing is made for it.
    Loader {
        id: adminButton
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: 12
        active: false
        sourceComponent: C.Button {
            width: 36
            height: 36
            text: FA.icons.user_plus
            font.family: FA.family
            font.pointSize: 14
            backgroundColor: "transparent"
            onClicked: {
                var page = stack.push("qrc:/FirmwareManage.qml")
                if (page) {
                    page.anchors.top = stack.top
                    page.anchors.topMargin = 36
                    page.anchors.bottom = stack.bottom
                }
            }
        }
    }

    Connections {
        target: firmwareManage
        function onCurrentDeviceIndexChanged(index) {
            console.log("onCurrentDeviceIndexChanged", index)
            if (index === 0)
                stack.pop()
            else
                stack.push("qrc:/FirmwareUpgrader.qml")
        }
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

    footer: T.Label {
        id: footerBar
        objectName: "footer"
        height: 58
        enabled: !window.device || !window.device.busying
        // Locked controls grey out by themselves; the bar keeps its colour.
        opacity: 1.0
        text: "© 2026 Quorvex. All rights reserved."
        color: Universal.accent
        font.pointSize: 9
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        background: Rectangle { color: "#F5F5F5" }

        MouseArea {
            objectName: "footerDragArea"
            anchors.fill: parent
            onPressed: window.startSystemMove()
        }

        // Made the first time a page is pushed, then kept for later pages.
        Loader {
            id: backLoader
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            active: false
            sourceComponent: C.Button {
                id: backButton
                objectName: "backButton"
                visible: stack.depth > 1
                height: languageList.height
                leftPadding: 32
                text: qsTr("Back")
                font.pointSize: 14
                font.bold: hovered
                backgroundColor: "#F5F5F5"
                Universal.foreground: pressed ? "#28a7e1" : "#666666"

                Text {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: 2
                    text: FA.icons.chevron_left
                    font.family: FA.family
                    font.pointSize: 12
                    color: backButton.contentItem.color
                }

                onClicked: {
                    if (firmwareManage.currentDeviceIndex === 0)
                        stack.pop()
                    else
                        firmwareManage.disconectCurrentDevice()
                }
            }
        }

        C.ComboBox {
            id: languageList
            objectName: "languageList"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 124
            font.pointSize: 11
            model: [qsTr("English"), qsTr("Chinese"), qsTr("Japanese"), qsTr("Russian"), qsTr("French")]
            currentIndex: firmwareManage.currentLanguage
            color: down ? "#FFFFFF" : "#28a7e1"
            backgroundColor: down ? "#28a7e1" : "#FFFFFF"
            // Only a choice by the user switches the language; a rebuilt list must not.
            onActivated: firmwareManage.setCurrentLanguage(index)
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Universal 2.15
import QtQuick.Controls.Universal.impl 2.15
import QtQuick.Templates 2.15 as T
import "../controls" as C
import "../js/font-awesome.js" as FA

// What the main window shows over its frame: the page stack, the close button and the
// footer's Back button, text and language list. Loaded by Main.qml, whose ids (window,
// header) it uses; its texts keep the window's translation context "Main". The stack and
// its transitions are built on the templates with the style's colours, which spares loading
// the style's own stack.
Item {
    id: content

    readonly property alias stack: stack

    // The style's keyboard focus frame, around controls that ask for it.
    FocusRectangle {
        parent: window.activeFocusControl
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        visible: parent && !!parent.useSystemFocusVisuals && !!parent.visualFocus
    }

    T.StackView {
        id: stack
        objectName: "stack"
        // The width is set, not anchored: anchors apply only once the item is laid out, after
        // the first page was made and laid out its texts at no width; the texts would be laid
        // out a second time.
        x: 36
        width: window.width - 72
        anchors.top: parent.top
        anchors.bottom: footerBar.top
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

        // A device connected while the content was being built has its page at once.
        Component.onCompleted: {
            if (firmwareManage.currentDeviceIndex !== 0)
                push("qrc:/FirmwareUpgrader.qml", {}, T.StackView.Immediate)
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

    // The administration entry is hidden in this version: nothing is made for it, and the
    // button stays invisible even when its loader is activated.
    Loader {
        id: adminButton
        objectName: "adminButtonLoader"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: 12
        active: false
        sourceComponent: C.Button {
            objectName: "adminButton"
            visible: false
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
    }

    // Drawn over the window's footer band.
    T.Label {
        id: footerBar
        objectName: "footer"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 58
        enabled: !window.device || !window.device.busying
        text: "© 2026 Quorvex. All rights reserved."
        color: Universal.accent
        font.pointSize: 9
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter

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
                text: qsTranslate("Main", "Back")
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
            model: [qsTranslate("Main", "English"), qsTranslate("Main", "Chinese"), qsTranslate("Main", "Japanese"),
                    qsTranslate("Main", "Russian"), qsTranslate("Main", "French")]
            currentIndex: firmwareManage.currentLanguage
            color: down ? "#FFFFFF" : "#28a7e1"
            backgroundColor: down ? "#28a7e1" : "#FFFFFF"
            // Only a choice by the user switches the language; a rebuilt list must not.
            onActivated: firmwareManage.setCurrentLanguage(index)
        }
    }
}

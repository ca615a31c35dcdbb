import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Universal 2.15
import "../js/font-awesome.js" as FA

// One catalog entry of the administration list: version, date, checksum and change log tip,
// with a hold-to-remove button and an edit button at the right.
ItemDelegate {
    id: row

    property string version
    property string datetime
    property string checksum
    property string info

    // The remove button was held long enough.
    signal removeRequested()
    signal editRequested()

    checkable: true
    highlighted: checked
    hoverEnabled: true
    padding: 0
    Universal.accent: "#28a7e1"

    // Catalog texts come from the store: always shown as plain text.
    contentItem: Item {
        Text {
            objectName: "entryVersion"
            x: 10
            y: 2
            width: parent.width - x - buttons.width - 8
            text: "V" + row.version
            textFormat: Text.PlainText
            color: "#28a7e1"
            font.pointSize: 16
            elide: Text.ElideRight
        }

        Text {
            objectName: "entryDatetime"
            x: 10
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 2
            text: row.datetime
            textFormat: Text.PlainText
            color: "#28a7e1"
            font.pointSize: 8
        }

        Text {
            objectName: "entryChecksum"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 2 * buttons.width - 16)
            text: row.checksum.toUpperCase()
            textFormat: Text.PlainText
            color: "#666666"
            font.pointSize: 10
            // Clear of the buttons on both sides, so it stays centred; shrinks a little before it is cut.
            fontSizeMode: Text.HorizontalFit
            minimumPointSize: 7
            elide: Text.ElideMiddle
        }

        Row {
            id: buttons
            anchors.right: parent.right
            height: parent.height

            DelayButton {
                id: removeButton
                objectName: "removeButton"
                width: height
                height: parent.height
                delay: 1500
                padding: 0
                Universal.accent: Universal.Red
                contentItem: Text {
                    text: FA.icons.trash
                    font.family: FA.family
                    font.pointSize: 16
                    color: removeButton.pressed ? "#FFFFFF" : "#28a7e1"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                // The red fill grows while the button is held.
                background: Rectangle {
                    color: removeButton.pressed ? removeButton.Universal.baseMediumLowColor : "transparent"
                    Rectangle {
                        objectName: "removeProgress"
                        width: parent.width * removeButton.progress
                        height: parent.height
                        color: removeButton.Universal.accent
                    }
                }
                onActivated: {
                    // Ready for another hold if the removal fails and the row stays.
                    checked = false
                    row.removeRequested()
                }
            }

            ToolButton {
                id: editButton
                objectName: "editButton"
                width: height
                height: parent.height
                padding: 0
                contentItem: Text {
                    text: FA.icons.edit
                    font.family: FA.family
                    font.pointSize: 16
                    color: "#28a7e1"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: row.editRequested()
            }
        }
    }

    HintTip {
        objectName: "changeLogTip"
        visible: row.hovered && row.info !== ""
        text: row.info
    }
}

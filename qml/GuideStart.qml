import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import "controls" as C
import "components"

Item {
    id: page
    objectName: "guidePage"

    readonly property alias currentDeviceIndex: productArea.currentDeviceIndex

    // Upgrade-mode instructions of a model, in the current language.
    function tipsFor(deviceIndex) {
        switch (deviceIndex) {
        case 2:
            return qsTr("Connect Quorvex M5 to PC while holding the button\nRelease the button until the LED indicator is stable green.")
        case 3:
            return qsTr("Connect Quorvex T8 to PC auto into upgrade mode.")
        default:
            return qsTr("Connect Quorvex K3 to PC while holding the button.\nRelease the button until the LED indicator is stable green.")
        }
    }

    function choose(deviceIndex) {
        productArea.currentDeviceIndex = deviceIndex
        tips.text = tipsFor(deviceIndex)
    }

    Connections {
        target: firmwareManage
        function onCurrentLanguageChanged() { tips.text = page.tipsFor(productArea.currentDeviceIndex) }
    }

    Column {
        width: parent.width
        spacing: 16

        Text {
            objectName: "titleLabel"
            width: parent.width
            height: 128
            text: Qt.application.name + " v" + Qt.application.version
            color: "#FFFFFF"
            font.pointSize: 20
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }

        Text {
            objectName: "selectLabel"
            width: parent.width
            height: 64
            text: qsTr("Select product")
            color: "#28a7e1"
            font.pointSize: 14
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignBottom
            elide: Text.ElideRight
        }

        Rectangle {
            id: productArea
            objectName: "productArea"

            property int currentDeviceIndex: 1

            width: parent.width
            height: 152
            radius: 10
            color: "#f8f8f8"

            T.ButtonGroup { id: products }

            ProductSelector {
                id: tileK3
                objectName: "tileK3"
                anchors.centerIn: parent
                name: "Quorvex K3"
                source: "qrc:/images/guide_K3.png"
                T.ButtonGroup.group: products
                onClicked: page.choose(1)
            }

            ProductSelector {
                objectName: "tileM5"
                anchors.right: tileK3.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                visible: false
                checked: false
                name: "Quorvex M5"
                source: "qrc:/images/guide_M5.png"
                T.ButtonGroup.group: products
                onClicked: page.choose(2)
            }

            ProductSelector {
                objectName: "tileT8"
                anchors.left: tileK3.right
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                visible: false
                checked: false
                name: "Quorvex T8"
                source: "qrc:/images/guide_T8.png"
                T.ButtonGroup.group: products
                onClicked: page.choose(3)
            }
        }

        Text {
            objectName: "guideLabel"
            width: parent.width
            height: 48
            text: qsTr("Quick start guide")
            color: "#28a7e1"
            font.pointSize: 14
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignBottom
            elide: Text.ElideRight
        }

        Rectangle {
            width: parent.width
            height: 108
            color: "#f8f8f8"
            radius: 10

            Text {
                id: tips
                objectName: "tipsLabel"
                anchors.fill: parent
                padding: 16
                text: page.tipsFor(1)
                color: "#999999"
                font.pointSize: 12
                wrapMode: Text.WordWrap
                // Long instructions shrink a little rather than run out of the box.
                fontSizeMode: Text.Fit
                minimumPointSize: 9
            }
        }

        C.Button {
            id: enterButton
            objectName: "enterButton"
            width: parent.width
            text: qsTr("Enter")
            font.pointSize: 14
            enabled: !firmwareManage.busying
            backgroundColor: enabled ? (pressed ? "#0886bf" : "#28a7e1") : "grey"
            onClicked: firmwareManage.tryCurrentDeviceIndex(productArea.currentDeviceIndex)
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Universal 2.15
import QtQml.Models 2.15
import "controls" as C
import "components"

// The maintainer's page: every catalog entry of all models, grouped by model, with upload,
// edit, hold-to-remove and drag to reorder within a model.
Page {
    id: page
    objectName: "adminPage"

    // Catalog keys; a key's position is the model number the controller's operations take.
    readonly property var modelKeys: ["K3", "M5", "T8"]
    readonly property alias entryPopup: entryPopup
    readonly property alias rowsModel: rowsModel

    // A catalog value as the list keeps it: text, empty when missing.
    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function rebuild() {
        entries.clear()
        var catalog = firmwareManage.allFirmwareInformation
        if (catalog) {
            for (var k = 0; k < modelKeys.length; ++k) {
                var list = catalog[modelKeys[k]]
                if (!Array.isArray(list))
                    continue
                for (var i = 0; i < list.length; ++i) {
                    var entry = list[i]
                    if (!entry || typeof entry !== "object" || Array.isArray(entry))
                        continue
                    entries.append({ group: modelKeys[k], version: textOf(entry.version),
                                     datetime: textOf(entry.datetime), info: textOf(entry.info),
                                     download: textOf(entry.download), checksum: textOf(entry.checksum) })
                }
            }
        }
        entryPopup.close()
    }

    // The checksums of all rows as they are shown now, top to bottom.
    function shownOrder() {
        var checksums = []
        for (var i = 0; i < rowsModel.items.count; ++i)
            checksums.push(rowsModel.items.get(i).model.checksum)
        return checksums
    }

    function edit(group, version, info, checksum) {
        firmwareManage.localFirmwareVersion = version
        entryPopup.openForEdit(modelKeys.indexOf(group), info, checksum)
    }

    Component.onCompleted: rebuild()

    Connections {
        target: firmwareManage
        function onAllFirmwareInformationChanged() { page.rebuild() }
    }

    padding: 0
    background: Rectangle {
        radius: 16
        color: "#FFFFFF"
    }

    footer: C.Button {
        objectName: "uploadButton"
        text: qsTr("Upload")
        font.pointSize: 14
        onClicked: entryPopup.openForUpload()
    }

    ListModel { id: entries }

    ButtonGroup { id: rowGroup }

    DelegateModel {
        id: rowsModel
        model: entries
        delegate: C.DraggableItem {
            id: rowItem
            objectName: "entry_" + model.group + "_" + model.checksum
            width: listView.width
            height: 48
            dragParent: listView
            visualModel: rowsModel
            onDragReleased: firmwareManage.sortFirmwareInformation(page.shownOrder())
            contentItem: Component {
                CatalogRow {
                    version: model.version
                    datetime: model.datetime
                    checksum: model.checksum
                    info: model.info
                    ButtonGroup.group: rowGroup
                    onRemoveRequested: firmwareManage.removeFirmware(page.modelKeys.indexOf(model.group), model.checksum)
                    onEditRequested: {
                        checked = true
                        page.edit(model.group, model.version, model.info, model.checksum)
                    }
                }
            }
        }
    }

    ListView {
        id: listView
        objectName: "entryList"
        anchors.fill: parent
        anchors.margins: 16
        clip: true
        spacing: 4
        model: rowsModel
        // Dragging a row reorders it; the list scrolls by its scroll bar and the wheel.
        interactive: false
        ScrollBar.vertical: ScrollBar { id: scrollBar; policy: ScrollBar.AsNeeded }

        section.property: "group"
        section.criteria: ViewSection.FullString
        section.delegate: Label {
            objectName: "section_" + section
            width: ListView.view.width
            height: 32
            leftPadding: 16
            text: section
            textFormat: Text.PlainText
            font.bold: true
            font.pointSize: 12
            color: "#54b761"
            verticalAlignment: Text.AlignVCenter
            background: Rectangle {
                color: "#F5F5F5"
                Rectangle {
                    width: 8
                    height: parent.height
                    color: "#54b761"
                }
            }
        }

        displaced: Transition {
            NumberAnimation { properties: "x,y"; easing.type: Easing.OutQuad }
        }

        WheelHandler {
            onWheel: event.angleDelta.y > 0 ? scrollBar.decrease() : scrollBar.increase()
        }
    }

    BusyIndicator {
        objectName: "adminBusyIndicator"
        anchors.centerIn: parent
        width: 80
        height: 80
        running: firmwareManage.busying
        Universal.accent: "#28a7e1"
    }

    CatalogEntryPopup {
        id: entryPopup
        objectName: "entryPopup"
    }
}

import QtQuick 2.15
import QtQml.Models 2.15

// A list row that can be dragged to another place in its delegate model. Rows only trade
// places with rows of the same "group" role, so a row never leaves its section.
// dragParent, visualModel and contentItem must be set. They are not declared required: a
// delegate with required properties gets no model roles, and the row's content needs them.
DropArea {
    id: root

    // The item the row is lifted into while it is dragged (normally the list).
    property Item dragParent
    // The delegate model whose item order the drag changes.
    property DelegateModel visualModel
    // What the row shows; made through a loader in the row's own context.
    property Component contentItem

    readonly property int visualIndex: DelegateModel.itemsIndex
    readonly property alias dragging: dragHandler.active
    readonly property alias item: loader.item

    signal dragReleased()

    function groupAt(index) {
        return visualModel.items.get(index).model.group
    }

    onEntered: {
        var source = drag.source
        if (!source || source === root || source.visualModel !== root.visualModel)
            return
        var from = source.visualIndex
        var to = root.visualIndex
        if (from !== to && groupAt(from) === groupAt(to))
            visualModel.items.move(from, to)
    }

    Item {
        id: lifted
        objectName: "draggableContent"
        width: root.width
        height: root.height
        anchors.horizontalCenter: root.horizontalCenter
        anchors.verticalCenter: root.verticalCenter

        Drag.active: dragHandler.active
        Drag.source: root
        Drag.hotSpot.x: width / 2
        Drag.hotSpot.y: height / 2

        Loader {
            id: loader
            anchors.fill: parent
            sourceComponent: root.contentItem
        }

        // Rows move up and down only.
        DragHandler {
            id: dragHandler
            xAxis.enabled: false
            onActiveChanged: {
                if (!active)
                    root.dragReleased()
            }
        }

        states: State {
            when: dragHandler.active
            ParentChange { target: lifted; parent: root.dragParent }
            AnchorChanges {
                target: lifted
                anchors.horizontalCenter: undefined
                anchors.verticalCenter: undefined
            }
        }
    }
}

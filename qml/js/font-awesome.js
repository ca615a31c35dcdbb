.pragma library

// Glyphs of the icon font used by the pages, by their icon-font names.
var family = "FontAwesome";

var icons = {
    chevron_left: "\uf053",
    edit: "\uf044",
    folder_open: "\uf07c",
    trash: "\uf1f8",
    user_plus: "\uf234",
    warning: "\uf071"
};

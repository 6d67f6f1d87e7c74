// Placeholder so the target has a source until its code lands; delete when adding real files.

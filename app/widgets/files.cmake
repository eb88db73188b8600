# Files of app/widgets (paths relative to app/).

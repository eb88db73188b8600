# Files of app/theme (paths relative to app/).

# Files of app/screens/maintenance (paths relative to app/).

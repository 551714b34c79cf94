// What differs between macOS and the other desktops in the console: key names
// in hints. The frame marks macOS with data-os="mac" on the root element.
export const isMac = (): boolean =>
	typeof document !== 'undefined' && document.documentElement.dataset.os === 'mac';

export const refreshKeyText = (mac: boolean = isMac()): string => (mac ? '⌘R' : 'Ctrl+R');

/** Ctrl+R (Cmd+R on macOS; either modifier is taken) without Shift or Alt. */
export const isRefreshKey = (e: KeyboardEvent): boolean =>
	(e.ctrlKey || e.metaKey) && !e.shiftKey && !e.altKey && e.key.toLowerCase() === 'r';

export const isSearchKey = (e: KeyboardEvent): boolean =>
	(e.ctrlKey || e.metaKey) && !e.shiftKey && !e.altKey && e.key.toLowerCase() === 'k';

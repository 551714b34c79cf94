// Typed wrappers for the shell's core plug-ins (application, paths, windows,
// webviews, deep links); the other plug-ins have theirs in plugins/. Every
// call goes through invoke(); the core checks the calling window's capability.
import { invoke } from './invoke';
import { listen, type UnlistenFn } from './event';
import type { BaseDirectory } from './plugins/fs';

// Application
export const app = {
	version: () => invoke<string>('plugin:app|version'),
	name: () => invoke<string>('plugin:app|name'),
	identifier: () => invoke<string>('plugin:app|identifier')
};

export const path = {
	resolveDirectory: (directory: BaseDirectory, path = '') =>
		invoke<string>('plugin:path|resolve_directory', { directory, path }),
	join: (...paths: string[]) => invoke<string>('plugin:path|join', { paths }),
	basename: (path: string, ext?: string) =>
		invoke<string>('plugin:path|basename', { path, ext: ext ?? null }),
	dirname: (path: string) => invoke<string>('plugin:path|dirname', { path })
};

// Windows by label ("main", "call").
export interface Size {
	width: number;
	height: number;
}

export function windowByLabel(label: string) {
	const call = <T>(cmd: string, extra: Record<string, unknown> = {}) =>
		invoke<T>(`plugin:window|${cmd}`, { label, ...extra });
	return {
		label,
		title: () => call<string>('title'),
		isVisible: () => call<boolean>('is_visible'),
		isFocused: () => call<boolean>('is_focused'),
		innerSize: () => call<Size>('inner_size'),
		setFocus: () => call<void>('set_focus'),
		setSize: (size: Size) => call<void>('set_size', { value: size }),
		isFullscreen: () => call<boolean>('is_fullscreen'),
		setFullscreen: (value: boolean) => call<void>('set_fullscreen', { value }),
		setAlwaysOnTop: (value: boolean) => call<void>('set_always_on_top', { value }),
		setResizable: (value: boolean) => call<void>('set_resizable', { value }),
		center: () => call<void>('center'),
		close: () => call<void>('close'),
		destroy: () => call<void>('destroy'),
		startDragging: () => call<void>('start_dragging')
	};
}

export const getAllWindows = () => invoke<string[]>('plugin:window|get_all_windows');

// A new window with its own webview on a page of the app (the call window).
export interface WebviewWindowOptions {
	label: string;
	url: string;
	title?: string;
	width?: number;
	height?: number;
	minWidth?: number;
	minHeight?: number;
	resizable?: boolean;
	focus?: boolean;
	alwaysOnTop?: boolean;
	center?: boolean;
	/** The call window only: hosted in a Chromium-family browser, for a webview without peer connections. */
	browser?: boolean;
}

export const webview = {
	createWindow: (options: WebviewWindowOptions) =>
		invoke<void>('plugin:webview|create_webview_window', { options }),
	all: () => invoke<string[]>('plugin:webview|get_all_webviews')
};

// URLs of the app's own scheme that launched or activated it.
export const deepLink = {
	getCurrent: () => invoke<string[] | null>('plugin:deep-link|get_current'),
	onOpenUrl: (handler: (urls: string[]) => void): Promise<UnlistenFn> =>
		listen<string[]>('deep-link://new-url', (event) => handler(event.payload))
};

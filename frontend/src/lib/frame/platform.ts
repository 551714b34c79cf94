// What the frame, the account code and the API clients need of the native
// core, over the shell's commands (in browser tests, the in-page fake shell's).
import type { HttpFetch } from '$lib/account/http';
import type { StoreFiles } from '$lib/account/json-store';
import type { SecretText } from '$lib/account/tokens';
import { invoke } from '$lib/shell';
import { fetch as shellFetch } from '$lib/shell/plugins/http';

export const inShell = (): boolean => typeof window !== 'undefined' && !!window.__QUILO_IPC__;

/**
 * Every request to the servers: the shell's HTTP plug-in (not subject to the
 * page's policy; cancellable through `signal`). Outside the shell (the dev
 * server in a browser) the page's own fetch.
 */
export const http: HttpFetch = (url, init) =>
	inShell() ? shellFetch(url, init) : fetch(url, init as RequestInit);

const BASE = { baseDir: 'AppData' };

/** Store files under the application data folder, through the file-system plug-in. */
export const appDataFiles: StoreFiles = {
	sep: '/',
	exists: (path) => invoke<boolean>('plugin:fs|exists', { path, ...BASE }),
	mkdir: async (path) => void (await invoke('plugin:fs|mkdir', { path, recursive: true, ...BASE })),
	readText: (path) => invoke<string>('plugin:fs|read_text_file', { path, ...BASE }),
	writeText: async (path, data) =>
		void (await invoke('plugin:fs|write_text_file', { path, data, ...BASE })),
	rename: async (oldPath, newPath) =>
		void (await invoke('plugin:fs|rename', { oldPath, newPath, ...BASE })),
	remove: async (path) => void (await invoke('plugin:fs|remove', { path, ...BASE }))
};

/** The one text the core keeps in the system's secret store. */
export const tokenSecret: SecretText = {
	get: () => invoke<string | null>('token_secret_get'),
	set: async (value) => void (await invoke('token_secret_set', { value })),
	delete: async () => void (await invoke('token_secret_delete'))
};

export const signInWindow = {
	open: (url: string, scheme: string) => invoke('sign_in_window', { url, scheme }),
	close: () => invoke('sign_in_window_close')
};

export const takeCrashReport = () => invoke<string | null>('take_crash_report');

export const osText = async (): Promise<string> => {
	const [platform, version] = await Promise.all([
		invoke<string>('plugin:os|platform'),
		invoke<string>('plugin:os|version')
	]);
	return `${platform} ${version}`;
};

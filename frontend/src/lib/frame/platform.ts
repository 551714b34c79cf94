// What the frame, the account code and the API clients need of the native
// core, over the shell's commands. Outside the shell (browser tests with the
// in-page fake shell and a stand-in server) requests use the page's fetch.
import type { HttpFetch } from '$lib/account/http';
import type { StoreFiles } from '$lib/account/json-store';
import type { SecretText } from '$lib/account/tokens';
import { invoke } from '$lib/shell';

export const inShell = (): boolean => typeof window !== 'undefined' && !!window.__QUILO_IPC__;

/** A request through the shell's HTTP plug-in (not subject to the page's policy). */
export const shellFetch: HttpFetch = async (url, init) => {
	const headers = Object.entries(init.headers ?? {});
	let body: Uint8Array;
	if (init.body === undefined) body = new Uint8Array();
	else if (typeof init.body === 'string') body = new TextEncoder().encode(init.body);
	else if (init.body instanceof Uint8Array) body = init.body;
	else if (init.body instanceof ArrayBuffer) body = new Uint8Array(init.body);
	else body = new Uint8Array(await init.body.arrayBuffer());
	const { rid } = await invoke<{ rid: number }>('plugin:http|fetch', body, {
		headers: {
			'x-method': init.method,
			'x-url': encodeURIComponent(url),
			'x-headers': encodeURIComponent(JSON.stringify(headers))
		}
	});
	const head = await invoke<{
		status: number;
		statusText: string;
		headers: Array<[string, string]>;
	}>('plugin:http|fetch_send', { rid });
	const bytes = await invoke<ArrayBuffer>('plugin:http|fetch_read_body', { rid });
	const nullBody = [101, 204, 205, 304].includes(head.status);
	return new Response(nullBody ? null : bytes, {
		status: head.status,
		statusText: head.statusText,
		headers: head.headers
	});
};

/** The shell's fetch inside the app; the page's own fetch in a browser. */
export const http: HttpFetch = (url, init) =>
	inShell() && !window.__QUILO_FAKE__ ? shellFetch(url, init) : fetch(url, init as RequestInit);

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

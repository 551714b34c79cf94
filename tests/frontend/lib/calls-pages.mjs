// What the calls' browser suites share: the core's window commands and the
// recorder's file-system side as fakes inside the page, and a page of one
// signed-in person opened on a path with them.
import { openPage } from './harness.mjs';

/**
 * The core's window commands as the calls screens use them: windows by label,
 * new webview windows (recorded), focus, destroy and the other switches.
 */
export function fakeWindows(initial) {
	const fake = window.__QUILO_FAKE__;
	const windows = { labels: initial, created: [], commands: [] };
	window.__WINDOWS__ = windows;
	fake.handle('app_profile', () => null);
	fake.handle('plugin:window|get_all_windows', () => windows.labels);
	fake.handle('plugin:webview|create_webview_window', (a) => {
		// The call window in the browser takes the place of the ringing panel.
		if (a.options.browser) windows.labels = windows.labels.filter((l) => l !== a.options.label);
		if (windows.labels.includes(a.options.label))
			throw `a window labelled ${a.options.label} exists`;
		windows.labels.push(a.options.label);
		windows.created.push(a.options);
		return null;
	});
	for (const cmd of [
		'set_focus',
		'destroy',
		'close',
		'center',
		'set_size',
		'set_resizable',
		'set_always_on_top'
	])
		fake.handle(`plugin:window|${cmd}`, (a) => {
			windows.commands.push({ cmd, ...a });
			if (cmd === 'destroy' || cmd === 'close')
				windows.labels = windows.labels.filter((l) => l !== a.label);
			return null;
		});
}

/**
 * The recorder's side of the file-system plug-in over the fake core's files
 * (texts): appends, sizes, reads of slices through open files, folder lists.
 */
export function fakeRecorderFiles() {
	const fake = window.__QUILO_FAKE__;
	const files = window.__TEST__.files;
	const open = new Map();
	let next = 1;
	// Seeded files are texts, written ones bytes.
	const bytesOf = (v) => (typeof v === 'string' ? new TextEncoder().encode(v) : v);
	fake.handle('plugin:fs|write_file', (bytes, request) => {
		const path = decodeURIComponent(request.headers.get('x-path'));
		const append = request.headers.get('x-append') === 'true';
		if (window.__FAIL_WRITES__?.(path, append)) throw 'No space left on device';
		const old = append ? bytesOf(files.get(path) ?? '') : new Uint8Array();
		const out = new Uint8Array(old.length + bytes.length);
		out.set(old);
		out.set(bytes, old.length);
		files.set(path, out);
		return null;
	});
	fake.handle('plugin:fs|stat', (a) => {
		if (!files.has(a.path)) throw `stat ${a.path}: No such file or directory`;
		const size = bytesOf(files.get(a.path)).length;
		return { isFile: true, isDirectory: false, isSymlink: false, size, mtime: 0 };
	});
	fake.handle('plugin:fs|read_dir', (a) =>
		[...files.keys()]
			.filter((k) => k.startsWith(`${a.path}/`) && !k.slice(a.path.length + 1).includes('/'))
			.map((k) => ({
				name: k.slice(a.path.length + 1),
				isFile: true,
				isDirectory: false,
				isSymlink: false
			}))
	);
	fake.handle('plugin:fs|open', (a) => {
		if (!files.has(a.path)) throw `open ${a.path}: No such file or directory`;
		open.set(next, { path: a.path, at: 0 });
		return { rid: next++ };
	});
	fake.handle('plugin:fs|seek', (a) => (open.get(a.rid).at = a.offset));
	fake.handle('plugin:fs|read', (a) => {
		const f = open.get(a.rid);
		const piece = bytesOf(files.get(f.path)).slice(f.at, f.at + a.len);
		f.at += piece.length;
		return piece;
	});
	fake.handle('plugin:resources|close', (a) => void open.delete(a.rid) ?? null);
	fake.handle(
		'call_guard',
		(a) => void (window.__GUARD__ = [...(window.__GUARD__ ?? []), a.on]) ?? null
	);
}

/**
 * A page of `email` on `path` with the window and recorder fakes; `labels` are
 * the windows that exist, `noPeer` takes away peer connections, `prepare`
 * readies the page before it loads.
 */
export async function openCallPage(
	world,
	email,
	path,
	{ labels = ['main'], noPeer = false, files: extra = {}, prepare, locale = 'en' } = {}
) {
	const files = { ...(await world.sessionFiles(email)), ...extra };
	const page = await openPage(world, { files, locale });
	await page.addInitScript(fakeWindows, labels);
	await page.addInitScript(fakeRecorderFiles);
	if (noPeer) await page.addInitScript(() => delete window.RTCPeerConnection);
	await prepare?.(page);
	await page.goto(`${world.origin}${path}`);
	return page;
}

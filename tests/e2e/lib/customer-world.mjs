// A signed-in customer in the real app: the stand-in servers on the test
// settings' ports with the test CA trusted, a private home whose Downloads
// folder receives the saves, the session's tokens in the account store (the
// app moves them into the keyring on start), and the app opened at "/app".
// Runs under scripts/with-display and scripts/with-keyring.
import { chmod, mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { startApp, writeAccountStore } from './app.mjs';
import { waitFor } from './webdriver.mjs';
import { makeTestCa } from './test-ca.mjs';

export const ROOT = resolve(import.meta.dirname, '../../..');
export const settings = JSON.parse(
	await readFile(join(ROOT, 'app-context/settings.test.json'), 'utf8')
);
const { start: startStandIn } = await import(join(ROOT, 'testing/stand-in/server.mjs'));

/** Width and height of a WebP image (lossy, lossless or extended). */
export function webpSize(bytes) {
	const text = (from, to) => bytes.subarray(from, to).toString('latin1');
	if (text(0, 4) !== 'RIFF' || text(8, 12) !== 'WEBP') return null;
	const chunk = text(12, 16);
	if (chunk === 'VP8 ') return [bytes.readUInt16LE(26) & 0x3fff, bytes.readUInt16LE(28) & 0x3fff];
	if (chunk === 'VP8L') {
		const bits = bytes.readUInt32LE(21);
		return [(bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1];
	}
	if (chunk === 'VP8X') return [bytes.readUIntLE(24, 3) + 1, bytes.readUIntLE(27, 3) + 1];
	return null;
}

/** The "Show" button of a notice that came after the last `markNotices()`. */
export const FRESH_SHOW = '[data-sonner-toast]:not([data-e2e-seen]) [data-button]';

/** Makes `handler` the default application of `mimeTypes` in the home's XDG folders. */
export async function defaultHandler(folders, name, exec, mimeTypes) {
	const apps = join(folders.XDG_DATA_HOME, 'applications');
	await mkdir(apps, { recursive: true });
	await writeFile(
		join(apps, `${name}.desktop`),
		`[Desktop Entry]\nType=Application\nName=${name}\nExec=${exec}\nMimeType=${mimeTypes.join(';')};\n`
	);
	const list = join(folders.XDG_CONFIG_HOME, 'mimeapps.list');
	const before = await readFile(list, 'utf8').catch(() => '[Default Applications]\n');
	await writeFile(list, before + mimeTypes.map((t) => `${t}=${name}.desktop\n`).join(''));
}

/**
 * Starts the world: `seed(state)` fills the stand-in before the app starts,
 * `prepare(home, folders)` adds files to the home, `env` is added to the
 * app's environment. The default handler of
 * folders records what it was asked to open in `opened()`: the fallback
 * when no file manager answers on the bus.
 */
export async function startCustomerWorld({ email = 'anna@rossi.test', seed, prepare, env } = {}) {
	const testCa = await makeTestCa();
	const caFolder = testCa.folder;
	let standIn;
	let app;
	let tokens;
	const stopAll = async () => {
		await app?.stop();
		await standIn?.close();
		await testCa.remove();
	};
	try {
		standIn = await startStandIn({
			port: Number(new URL(settings.api_url).port),
			httpsPort: Number(new URL(settings.account_url).port),
			cert: join(caFolder, 'server.crt'),
			key: join(caFolder, 'server.key')
		});
		await seed?.(standIn.state);
		tokens = await (
			await fetch(`${settings.api_url}/__test/session`, {
				method: 'POST',
				body: JSON.stringify({ email })
			})
		).json();
		app = await startApp({
			env,
			prepare: async (home, folders) => {
				const handler = join(home, 'open-folder');
				await writeFile(handler, `#!/bin/sh\necho "$1" >> "${join(home, 'opened')}"\n`);
				await chmod(handler, 0o755);
				await defaultHandler(folders, 'folder-recorder', `${handler} %u`, ['inode/directory']);
				await writeAccountStore(folders, settings.bundle_id, tokens);
				await prepare?.(home, folders);
			}
		});
		await app.session.navigate('quilo://localhost/app');
	} catch (error) {
		await stopAll();
		throw error;
	}
	const { session, home } = app;
	const world = {
		standIn,
		app,
		session,
		home,
		tokens,
		downloadsFolder: join(home, 'Downloads'),
		stop: stopAll,
		present: (selector) =>
			session.execute(`look for ${selector}`, (s) => !!document.querySelector(s), selector),
		/** Clicks the first element matching `selector`; false when there is none. */
		click: (step, selector) =>
			session.execute(
				step,
				(s) => {
					const node = document.querySelector(s);
					if (node) node.click();
					return !!node;
				},
				selector
			),
		/** Waits for `selector` and clicks it. */
		async press(step, selector) {
			await waitFor(step, () => world.click(step, selector));
		},
		/** Marks the notices on show, so that `FRESH_SHOW` finds only later ones. */
		markNotices: () =>
			session.execute('mark the notices on show', () =>
				document
					.querySelectorAll('[data-sonner-toast]')
					.forEach((t) => t.setAttribute('data-e2e-seen', ''))
			),
		downloads: async () => (await readdir(join(home, 'Downloads')).catch(() => [])).sort(),
		opened: () => readFile(join(home, 'opened'), 'utf8').catch(() => ''),
		/** Waits for one new file in Downloads (not among `before`) and returns its name. */
		newDownload: (step, before) =>
			waitFor(step, async () => (await world.downloads()).find((n) => !before.includes(n)))
	};
	return world;
}

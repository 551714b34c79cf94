// Starts the real Quilo executable under WebKitWebDriver with a private home
// (HOME and the XDG folders in a fresh temporary folder), waits for its start
// page, and offers helpers that call the core from inside the page exactly as
// the front end does (the IPC wire format).
import { mkdtemp, mkdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Driver, waitFor } from './webdriver.mjs';

export const APP_ORIGIN = 'quilo://localhost';

/**
 * Signs the app in before it starts: the account store (owner-only, as the
 * app writes it) holds the stand-in's `tokens` for the private home's `folders`.
 */
export async function writeAccountStore(folders, bundleId, tokens) {
	const stores = join(folders.XDG_DATA_HOME, bundleId, 'stores');
	await mkdir(stores, { recursive: true, mode: 0o700 });
	await writeFile(
		join(stores, 'account.json'),
		JSON.stringify({
			token: {
				accessToken: tokens.access_token,
				refreshToken: tokens.refresh_token,
				expiresAt: Date.now() + tokens.expires_in * 1000
			}
		}),
		{ mode: 0o600 }
	);
}

export function appBinary() {
	const binary = process.env.QUILO_APP;
	if (!binary) throw new Error('QUILO_APP must name the built quilo executable');
	return binary;
}

// `prepare(home, folders)` runs once the private folders exist, before the app
// starts; `binary` is another build of the app than QUILO_APP's.
export async function startApp({ env = {}, prepare, binary = appBinary() } = {}) {
	const home = await mkdtemp(join(tmpdir(), 'quilo-e2e-'));
	const folders = {
		HOME: home,
		XDG_DATA_HOME: join(home, '.local/share'),
		XDG_CONFIG_HOME: join(home, '.config'),
		XDG_CACHE_HOME: join(home, '.cache')
	};
	for (const folder of Object.values(folders)) await mkdir(folder, { recursive: true });
	// With no user-dirs file the app's Downloads folder is $HOME/Downloads.
	await mkdir(join(home, 'Downloads'));
	if (prepare) await prepare(home, folders);
	const driver = await Driver.start({ env: { ...process.env, ...folders, ...env } });
	let session;
	try {
		session = await driver.session(binary, ['--automation']);
		await session.setTimeouts(60_000);
		await waitFor('the start page is loaded', () =>
			session.execute(
				'read the start page state',
				() =>
					location.origin === 'quilo://localhost' &&
					document.readyState === 'complete' &&
					!!window.__QUILO_IPC__
			)
		);
	} catch (error) {
		await session?.close();
		await driver.stop();
		await rm(home, { recursive: true, force: true });
		throw new Error(`${error.message}\nWebKitWebDriver said: ${driver.stderr}`);
	}
	return {
		driver,
		session,
		home,
		async stop() {
			await session.close();
			await driver.stop();
			await rm(home, { recursive: true, force: true });
		}
	};
}

// Calls a command from the page over the IPC scheme. `body` is an object (JSON)
// or an array of byte values (raw bytes). Answers { status, type, json | text | bytes }.
export async function callInPage(session, step, cmd, body = {}, headers = {}) {
	const answer = await session.run(
		step,
		async (cmd, body, headers) => {
			const raw = Array.isArray(body);
			const response = await fetch(`ipc://localhost/${encodeURIComponent(cmd)}`, {
				method: 'POST',
				headers: {
					'Content-Type': raw ? 'application/octet-stream' : 'application/json',
					...headers
				},
				body: raw ? new Uint8Array(body) : JSON.stringify(body)
			});
			const type = response.headers.get('Content-Type') || '';
			const result = { status: response.status, type };
			if (type.startsWith('application/octet-stream'))
				result.bytes = [...new Uint8Array(await response.arrayBuffer())];
			else if (type.startsWith('application/json')) result.json = await response.json();
			else result.text = await response.text();
			return result;
		},
		cmd,
		body,
		headers
	);
	if (answer.rejected !== undefined)
		throw new Error(`${step}: the page's fetch failed: ${answer.rejected}`);
	return answer.value;
}

// A staff member's world for the real app: the stand-in servers on the test
// settings' ports (the test CA trusted), a private home whose account store
// holds a signed-in staff session, and page helpers. The console draws an
// activation's blocks from its module's manifest; the stand-in's manifests
// are fixed, so a small front on the API port forwards every request (and the
// calls sockets) to the stand-in and adds the blocks a suite asks for to the
// manifests' answer.
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import http from 'node:http';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { waitFor } from './webdriver.mjs';
import { writeAccountStore } from './app.mjs';
import { makeTestCa } from './test-ca.mjs';

export const ROOT = resolve(import.meta.dirname, '../../..');
export const settings = JSON.parse(
	await readFile(join(ROOT, 'app-context/settings.test.json'), 'utf8')
);
export const API = settings.api_url;
const { start: startStandIn } = await import(join(ROOT, 'testing/stand-in/server.mjs'));
export const STAFF = 'team@quilo.test';

/**
 * Forwards to the stand-in on `innerPort()` (null until it runs); `extra` adds
 * blocks to modules' manifests ({ module: [block] }).
 */
function front(innerPort, extra) {
	return (req, res) => {
		if (innerPort() === null) return res.destroy();
		const upstream = http.request(
			{
				host: '127.0.0.1',
				port: innerPort(),
				method: req.method,
				path: req.url,
				headers: req.headers
			},
			(answer) => {
				const manifests =
					req.method === 'GET' &&
					req.url.split('?')[0] === '/app/admin/manifests' &&
					answer.statusCode === 200;
				if (!manifests) {
					res.writeHead(answer.statusCode, answer.headers);
					return answer.pipe(res);
				}
				const chunks = [];
				answer.on('data', (c) => chunks.push(c));
				answer.on('end', () => {
					const json = JSON.parse(Buffer.concat(chunks).toString('utf8'));
					for (const [module, blocks] of Object.entries(extra)) {
						json.manifests[module] ??= { blocks: [] };
						json.manifests[module].blocks.push(...blocks);
					}
					const { 'content-length': _length, ...headers } = answer.headers;
					res.writeHead(200, headers);
					res.end(JSON.stringify(json));
				});
			}
		);
		upstream.on('error', () => res.destroy());
		req.pipe(upstream);
	};
}

/**
 * WebSocket upgrades (the calls sockets) go through to the stand-in as they
 * came; the sockets are kept in `open` so that closing the world ends them.
 */
function forwardUpgrades(innerPort, open) {
	return (req, socket, head) => {
		if (innerPort() === null) return socket.destroy();
		const upstream = net.connect(innerPort(), '127.0.0.1', () => {
			const headers = [];
			for (let i = 0; i < req.rawHeaders.length; i += 2)
				headers.push(`${req.rawHeaders[i]}: ${req.rawHeaders[i + 1]}`);
			upstream.write(`${req.method} ${req.url} HTTP/1.1\r\n${headers.join('\r\n')}\r\n\r\n`);
			upstream.write(head);
			socket.pipe(upstream).pipe(socket);
		});
		for (const end of [socket, upstream]) {
			open.add(end);
			end.on('close', () => open.delete(end));
		}
		upstream.on('error', () => socket.destroy());
		socket.on('error', () => upstream.destroy());
	};
}

async function listenFront(handler, port) {
	const servers = [];
	for (const host of ['127.0.0.1', '::1']) {
		const server = http.createServer(handler);
		const bound = await new Promise((ok, fail) => {
			server.once('error', fail).listen(port, host, () => ok(true));
		}).catch((error) => {
			// Without IPv6 on the machine, "localhost" is 127.0.0.1 alone.
			if (host === '::1') return false;
			throw error;
		});
		if (bound) servers.push(server);
	}
	return servers;
}

/**
 * Starts the stand-in behind the front (with `https`, the account host too,
 * under a test CA the system trusts for the run) and makes a home
 * whose store holds `email`'s session. `manifestBlocks`: { module: [block] };
 * `hostNames`: further names the https stand-in's certificate is valid for.
 */
export async function startStaffWorld({
	email = STAFF,
	manifestBlocks = {},
	https = false,
	hostNames = []
} = {}) {
	let caFolder = null;
	let testCa = null;
	let standIn;
	let innerPort = null;
	let servers = [];
	let placeholder = [];
	let home;
	const upgraded = new Set();
	const closeAll = (list) => {
		for (const socket of upgraded) socket.destroy();
		for (const s of list) s.closeAllConnections();
		return Promise.all(list.map((s) => new Promise((ok) => s.close(ok))));
	};
	const close = async () => {
		await closeAll([...servers, ...placeholder]);
		await standIn?.close();
		await testCa?.remove();
		if (home) await rm(home, { recursive: true, force: true });
	};
	try {
		// The fixed ports are taken first: trusting a CA can take a while on a busy machine.
		servers = await listenFront(
			front(() => innerPort, manifestBlocks),
			Number(new URL(API).port)
		);
		for (const server of servers)
			server.on(
				'upgrade',
				forwardUpgrades(() => innerPort, upgraded)
			);
		const accountPort = Number(new URL(settings.account_url).port);
		if (https) {
			placeholder = await listenFront((_req, res) => res.destroy(), accountPort);
			testCa = await makeTestCa(hostNames);
			caFolder = testCa.folder;
			await closeAll(placeholder);
			placeholder = [];
		}
		standIn = await startStandIn(
			caFolder
				? {
						port: 0,
						httpsPort: accountPort,
						cert: join(caFolder, 'server.crt'),
						key: join(caFolder, 'server.key')
					}
				: { port: 0 }
		);
		innerPort = standIn.ports[0];
		home = await mkdtemp(join(tmpdir(), 'quilo-staff-e2e-'));
		const folders = {
			HOME: home,
			XDG_DATA_HOME: join(home, '.local/share'),
			XDG_CONFIG_HOME: join(home, '.config'),
			XDG_CACHE_HOME: join(home, '.cache')
		};
		for (const folder of Object.values(folders)) await mkdir(folder, { recursive: true });
		await mkdir(join(home, 'Downloads'));
		await writeSession(folders, email);
		return { standIn, state: standIn.state, folders, home, close };
	} catch (error) {
		await close();
		throw error;
	}
}

/** A signed-in session in the account store (the app moves it into the keyring on start). */
async function writeSession(folders, email) {
	const tokens = await (
		await fetch(`${API}/__test/session`, { method: 'POST', body: JSON.stringify({ email }) })
	).json();
	await writeAccountStore(folders, settings.bundle_id, tokens);
}

/** Helpers over one app session's page. */
export function pageHelpers(session) {
	const present = (selector) =>
		session.execute(`look for ${selector}`, (s) => !!document.querySelector(s), selector);
	const click = async (step, selector) => {
		const done = await session.execute(
			step,
			(s) => {
				const node = document.querySelector(s);
				// Read before clicking: the click itself may disable the button.
				const ready = !!node && !node.disabled;
				if (ready) node.click();
				return ready;
			},
			selector
		);
		if (!done) throw new Error(`${step}: ${selector} is not there or disabled`);
	};
	// Types into a field as the user would: the value, then the input event.
	const fill = async (step, selector, value) => {
		const done = await session.execute(
			step,
			(s, v) => {
				const node = document.querySelector(s);
				if (!node) return false;
				node.focus();
				node.value = v;
				node.dispatchEvent(new Event('input', { bubbles: true }));
				return true;
			},
			selector,
			value
		);
		if (!done) throw new Error(`${step}: ${selector} is not there`);
	};
	const appear = (selector, timeoutMs = 30_000) =>
		waitFor(`${selector} appears`, () => present(selector), { timeoutMs });
	const texts = (selector) =>
		session.execute(
			`read ${selector}`,
			(s) => [...document.querySelectorAll(s)].map((n) => n.textContent.trim()),
			selector
		);
	// A click through WebDriver's input: a real user gesture, as the clipboard wants.
	// Notices sit in the window's bottom-right corner, where rows keep their
	// buttons, and their stack opens up under a pointer that comes near: a
	// press may land on a notice though WebDriver found the element clear a
	// moment before, and a notice under the pointer stays. So a press waits
	// until no notice is shown (the pointer moved off the corner first), and the
	// page records where it lands: one that met something else is made again.
	const press = async (step, selector, index = 0) => {
		const base = `/session/${session.id}`;
		const found = await session.driver.request(step, 'POST', `${base}/elements`, {
			using: 'css selector',
			value: selector
		});
		const element = found.value[index];
		if (!element) throw new Error(`${step}: no ${selector} number ${index}`);
		const ref = Object.values(element)[0];
		const missed = [];
		for (const end = Date.now() + 30_000; ;) {
			await clearNotices(step);
			await session.execute(
				`${step}: watch where the press lands`,
				(target) => {
					if (!window.__e2ePressWatch) {
						window.__e2ePressWatch = true;
						document.addEventListener(
							'click',
							(event) => {
								const watched = window.__e2ePress;
								if (!watched || watched.landed !== undefined) return;
								const hit = event.target instanceof Element ? event.target : null;
								watched.landed = !!hit && watched.target.contains(hit);
								const named = hit?.closest('[data-testid], [data-sonner-toast], [id]');
								watched.on = named
									? named.hasAttribute('data-sonner-toast')
										? `the notice "${named.textContent.trim()}"`
										: (named.getAttribute('data-testid') ?? `#${named.id}`)
									: (hit?.tagName ?? 'nothing');
							},
							{ capture: true }
						);
					}
					window.__e2ePress = { target, landed: undefined, on: '' };
				},
				element
			);
			let landed;
			try {
				await session.driver.request(step, 'POST', `${base}/element/${ref}/click`, {});
				// WebDriver answers once the page has handled the press.
				landed = await waitFor(`${step}: the press lands`, () =>
					session.execute(`${step}: read where the press landed`, () => {
						const watched = window.__e2ePress;
						// A press that navigated away left a new page behind: it landed.
						if (!watched) return { landed: true };
						return watched.landed === undefined ? undefined : { ...watched, target: null };
					})
				);
				if (landed.landed) return;
				missed.push(`landed on ${landed.on}`);
			} catch (error) {
				if (!String(error).includes('element click intercepted')) throw error;
				missed.push('intercepted');
			}
			if (Date.now() > end)
				throw new Error(`${step}: ${selector} could not be pressed (${missed.join(', ')})`);
		}
	};
	// Moves the pointer off the notices' corner (notices under the pointer stay
	// open) and waits until every notice has gone.
	const clearNotices = async (step) => {
		if (!(await present('[data-sonner-toast]'))) return;
		const base = `/session/${session.id}`;
		await session.driver.request(`${step}: move the pointer away`, 'POST', `${base}/actions`, {
			actions: [
				{
					type: 'pointer',
					id: 'mouse',
					parameters: { pointerType: 'mouse' },
					actions: [{ type: 'pointerMove', duration: 0, origin: 'viewport', x: 0, y: 0 }]
				}
			]
		});
		let shown = [];
		await waitFor(
			`${step}: the notices have gone`,
			async () => (shown = await texts('[data-sonner-toast]')).length === 0,
			{ timeoutMs: 20_000 }
		).catch((error) => {
			throw new Error(`${error.message}; still shown: ${JSON.stringify(shown)}`);
		});
	};
	return { present, click, fill, appear, texts, press };
}

/**
 * Opens the team console on company 42's single activation of `module`, in
 * the block `key` (its section when the screen lists sections).
 */
export async function openStaffBlock(session, { module, key }) {
	const page = pageHelpers(session);
	await session.navigate('quilo://localhost/admin');
	await page.appear('[data-company-card="42"]', 60_000);
	await page.click('open the company', '[data-company-card="42"]');
	await waitFor(
		'the company is open',
		async () =>
			(await page.present('[data-testid="back-to-company"]')) ||
			(await page.present(`[data-module-item="${module}"]`)),
		{ timeoutMs: 30_000 }
	);
	if (await page.present('[data-testid="back-to-company"]'))
		await page.click('back to the company', '[data-testid="back-to-company"]');
	await page.appear(`[data-module-item="${module}"]`);
	await page.click('open the activation', `[data-module-item="${module}"]`);
	await page.appear('[data-testid="module-screen"]');
	const section = `[data-section="${key}"], [data-section-item="${key}"]`;
	if (await page.present(section)) await page.click('open the section', section);
	return page;
}

// A small W3C WebDriver client for WebKitWebDriver (webkit2gtk-driver): start
// the driver on an unused port, open a session that launches a WebKitGTK program
// (the app, given `--automation`), run scripts in its page, and wait on
// conditions with time limits. Every failure names the step it happened in.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { processReport } from './process-report.mjs';

export const DEFAULT_TIMEOUT_MS = 15_000;
// The longest a single WebDriver command may take: well past the 60 s script
// time limit the suites set, well under a suite's own limit.
export const REQUEST_TIMEOUT_MS = 120_000;

function freePort() {
	return new Promise((resolve, reject) => {
		const server = createServer();
		server.once('error', reject);
		server.listen(0, '127.0.0.1', () => {
			const { port } = server.address();
			server.close(() => resolve(port));
		});
	});
}

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `probe` until it returns a value other than undefined/false, or fails
// after `timeoutMs` with the step's name and the last value or error seen.
export async function waitFor(
	step,
	probe,
	{ timeoutMs = DEFAULT_TIMEOUT_MS, intervalMs = 50 } = {}
) {
	const deadline = Date.now() + timeoutMs;
	let last;
	for (;;) {
		try {
			const value = await probe();
			if (value !== undefined && value !== false && value !== null) return value;
			last = value;
		} catch (error) {
			last = error;
		}
		if (Date.now() > deadline) {
			const detail = last instanceof Error ? last.message : JSON.stringify(last);
			throw new Error(`${step}: not reached within ${timeoutMs} ms (last: ${detail})`);
		}
		await delay(intervalMs);
	}
}

export class WebDriverError extends Error {
	constructor(step, status, body) {
		const value = body?.value ?? {};
		super(
			`${step}: WebDriver answered ${status} ${value.error ?? ''}: ${value.message ?? JSON.stringify(body)}`
		);
		this.webdriverError = value.error;
	}
}

export class Driver {
	#child;
	#stderr = '';
	constructor(child, port) {
		this.#child = child;
		this.port = port;
		this.base = `http://127.0.0.1:${port}`;
		child.stderr.on('data', (chunk) => {
			this.#stderr = (this.#stderr + chunk.toString()).slice(-8000);
		});
	}

	// Starts WebKitWebDriver; `env` is what the launched program inherits. The
	// driver cannot bind port 0 and say which port it got, so a driver that
	// ends before it is ready (its port was taken meanwhile) is started again
	// on another port.
	static async start({ env = process.env, binary = 'WebKitWebDriver' } = {}) {
		for (let attempt = 1; ; attempt++) {
			const port = await freePort();
			const child = spawn(binary, [`--port=${port}`], { env, stdio: ['ignore', 'ignore', 'pipe'] });
			const driver = new Driver(child, port);
			const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
			const ended = await Promise.race([
				waitFor(
					'WebKitWebDriver is ready',
					async () =>
						(await driver.request('status', 'GET', '/status', undefined, { timeoutMs: 2000 })).value
							?.ready
				).then(() => undefined),
				exited.then((code) => ({ code }))
			]);
			if (!ended) return driver;
			if (attempt === 5)
				throw new Error(`WebKitWebDriver exited with ${ended.code}: ${driver.stderr}`);
		}
	}

	get stderr() {
		return this.#stderr;
	}

	// The driver's own process id (the app it launches is its child).
	get pid() {
		return this.#child.pid;
	}

	// One command; a driver (or the program it drives) that does not answer
	// within `timeoutMs` fails the step, with what the driver and the program
	// printed last.
	async request(step, method, path, body, { timeoutMs = REQUEST_TIMEOUT_MS } = {}) {
		let response;
		let text;
		try {
			response = await fetch(this.base + path, {
				method,
				headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
				body: body === undefined ? undefined : JSON.stringify(body),
				signal: AbortSignal.timeout(timeoutMs)
			});
			text = await response.text();
		} catch (error) {
			if (error.name !== 'TimeoutError') throw error;
			// Where the driver or the program is stuck, for the failure to say.
			const report = await processReport(this.#child.pid, { withStacks: timeoutMs > 10_000 });
			throw new Error(
				`${step}: WebKitWebDriver gave no answer within ${timeoutMs} ms; ` +
					`the driver and the program printed: ${this.#stderr.slice(-3000) || '(nothing)'}\n` +
					`what they were doing:\n${report}`
			);
		}
		const parsed = text ? JSON.parse(text) : {};
		if (!response.ok) throw new WebDriverError(step, response.status, parsed);
		return parsed;
	}

	// Launches `binary` with `args` through the driver and returns its session.
	// `step` names the start in a failure; `timeoutMs` bounds it.
	async session(binary, args = [], { step = 'open a session', timeoutMs } = {}) {
		const answer = await this.request(
			step,
			'POST',
			'/session',
			{
				capabilities: {
					alwaysMatch: {
						'webkitgtk:browserOptions': { binary, args },
						acceptInsecureCerts: false
					}
				}
			},
			{ timeoutMs }
		);
		return new Session(this, answer.value.sessionId);
	}

	async stop() {
		if (this.#child.exitCode !== null || this.#child.signalCode !== null) return;
		const exited = new Promise((resolve) => this.#child.once('exit', resolve));
		this.#child.kill('SIGTERM');
		const timer = setTimeout(() => this.#child.kill('SIGKILL'), 5000);
		await exited;
		clearTimeout(timer);
	}
}

export class Session {
	constructor(driver, id) {
		this.driver = driver;
		this.id = id;
	}

	#call(step, method, path, body) {
		return this.driver.request(step, method, `/session/${this.id}${path}`, body);
	}

	async url(step = 'read the page address') {
		return (await this.#call(step, 'GET', '/url')).value;
	}

	async navigate(url, step = `open ${url}`) {
		await this.#call(step, 'POST', '/url', { url });
	}

	// Runs `fn` (a function, or the source of a function body) in the page.
	async execute(step, fn, ...args) {
		const script = typeof fn === 'function' ? `return (${fn}).apply(null, arguments);` : fn;
		return (await this.#call(step, 'POST', '/execute/sync', { script, args })).value;
	}

	// Runs an async function in the page and returns what its promise resolves
	// to; a rejection comes back as { rejected: <text> } so tests can check it.
	async run(step, fn, ...args) {
		const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
        .then((value) => done({ value }), (error) => done({ rejected: typeof error === 'string' ? error : String(error && error.message || error), kind: typeof error }));`;
		const answer = (await this.#call(step, 'POST', '/execute/async', { script, args })).value;
		return answer;
	}

	async setTimeouts(scriptMs) {
		await this.#call('set the script time limit', 'POST', '/timeouts', { script: scriptMs });
	}

	// A PNG of what the first element matching `selector` shows, as WebKit draws it.
	async elementScreenshot(selector, step = `take a picture of ${selector}`) {
		const found = await this.#call(step, 'POST', '/element', {
			using: 'css selector',
			value: selector
		});
		const element = Object.values(found.value)[0];
		const shot = await this.#call(step, 'GET', `/element/${element}/screenshot`);
		return Buffer.from(shot.value, 'base64');
	}

	async windowRect() {
		return (await this.#call('read the window size', 'GET', '/window/rect')).value;
	}

	async close() {
		// The program may already be gone (a test that ends it); the driver is stopped next anyway.
		await this.driver
			.request('close the session', 'DELETE', `/session/${this.id}`)
			.catch((error) => console.warn(`closing the session: ${error.message}`));
	}
}

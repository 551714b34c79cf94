// A second DevTools connection to the review browser the app started (the
// port its profile names in "DevToolsActivePort"): trusted mouse and keys from
// the browser's input pipeline, as a person's would be, and looks into the
// review overlay's closed shadow root from a script world of the test's own,
// apart from the page's scripts and the overlay's.
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { ROOT } from './customer-world.mjs';
import { waitFor } from './webdriver.mjs';

const WebSocket = createRequire(join(ROOT, 'testing/package.json'))('ws');

// Alt, Control, Meta, Shift as DevTools counts them.
export const KEYS = { alt: 1, ctrl: 2, meta: 4, shift: 8 };

/** The browser's DevTools address from the profile's port file. */
export async function devtoolsAddress(profile) {
	const [port, path] = (await readFile(join(profile, 'DevToolsActivePort'), 'utf8')).split('\n');
	return { port: Number(port), path };
}

export class ReviewBrowser {
	#socket;
	#next = 1;
	#pending = new Map();
	#session = null;
	target = null;

	constructor(socket) {
		this.#socket = socket;
		socket.on('message', (data) => {
			const message = JSON.parse(data.toString('utf8'));
			const waiting = this.#pending.get(message.id);
			if (!waiting) return;
			this.#pending.delete(message.id);
			if (message.error) waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
			else waiting.resolve(message.result);
		});
		socket.on('close', () => {
			for (const waiting of this.#pending.values())
				waiting.reject(new Error(`${waiting.method}: the browser closed`));
			this.#pending.clear();
		});
	}

	/** Connects to the browser of `profile` and attaches to its page. */
	static async connect(profile) {
		const { port, path } = await waitFor('the review browser names its DevTools port', () =>
			devtoolsAddress(profile).catch(() => null)
		);
		const socket = new WebSocket(`ws://127.0.0.1:${port}${path}`);
		await new Promise((resolve, reject) => {
			socket.once('open', resolve);
			socket.once('error', reject);
		});
		const browser = new ReviewBrowser(socket);
		browser.port = port;
		const { targetInfos } = await browser.send('Target.getTargets');
		const page = targetInfos.find((t) => t.type === 'page');
		if (!page) throw new Error('the review browser has no page');
		browser.target = page.targetId;
		const { sessionId } = await browser.send('Target.attachToTarget', {
			targetId: page.targetId,
			flatten: true
		});
		browser.#session = sessionId;
		return browser;
	}

	/** A DevTools call on the browser. */
	send(method, params = {}, sessionId = undefined) {
		const id = this.#next++;
		return new Promise((resolve, reject) => {
			this.#pending.set(id, { resolve, reject, method });
			this.#socket.send(JSON.stringify({ id, method, params, sessionId }));
		});
	}

	/** A DevTools call on the page. */
	page(method, params = {}) {
		return this.send(method, params, this.#session);
	}

	close() {
		this.#socket.close();
	}

	#mouse(type, x, y, clicks = 0) {
		return this.page('Input.dispatchMouseEvent', {
			type,
			x,
			y,
			button: clicks ? 'left' : 'none',
			buttons: clicks && type === 'mousePressed' ? 1 : 0,
			clickCount: clicks
		});
	}

	async click([x, y]) {
		await this.#mouse('mouseMoved', x, y);
		await this.#mouse('mousePressed', x, y, 1);
		await this.#mouse('mouseReleased', x, y, 1);
	}

	type(text) {
		return this.page('Input.insertText', { text });
	}

	/** A key with `modifiers` (a sum of KEYS); `text` for keys that type. */
	async key(key, code, keyCode, modifiers = 0, text = '') {
		const common = { key, code, windowsVirtualKeyCode: keyCode, modifiers };
		await this.page('Input.dispatchKeyEvent', {
			type: text ? 'keyDown' : 'rawKeyDown',
			...common,
			...(text ? { text } : {})
		});
		await this.page('Input.dispatchKeyEvent', { type: 'keyUp', ...common });
	}

	/**
	 * Evaluates `expression` with `r` bound to the overlay's shadow root, in a
	 * world of the test's own; null while the overlay has no host on the page.
	 */
	async probe(expression) {
		const { root } = await this.page('DOM.getDocument', { depth: -1, pierce: true });
		const shadow = overlayRoot(root);
		if (shadow === null) return null;
		const { frameTree } = await this.page('Page.getFrameTree');
		const { executionContextId } = await this.page('Page.createIsolatedWorld', {
			frameId: frameTree.frame.id,
			worldName: 'e2e-probe'
		});
		const { object } = await this.page('DOM.resolveNode', {
			backendNodeId: shadow,
			executionContextId
		});
		const answer = await this.page('Runtime.callFunctionOn', {
			objectId: object.objectId,
			functionDeclaration: `function(){const r=this;return (${expression});}`,
			returnByValue: true,
			awaitPromise: true
		});
		if (answer.exceptionDetails)
			throw new Error(`the probe threw: ${expression}: ${answer.exceptionDetails.text}`);
		return answer.result.value ?? null;
	}

	/** The centre of the page's element `selector`, in window pixels. */
	async centre(selector) {
		const box = await this.box(selector);
		if (!box) throw new Error(`no ${selector} on the page`);
		return [box.x + box.width / 2, box.y + box.height / 2];
	}

	/** The box of the page's element `selector`, and the window's size. */
	box(selector) {
		return this.probe(`(() => {
			const e = r.ownerDocument.querySelector(${JSON.stringify(selector)});
			if (!e) return null;
			const b = e.getBoundingClientRect();
			const w = r.ownerDocument.defaultView;
			return { x: b.x, y: b.y, width: b.width, height: b.height, innerWidth: w.innerWidth, innerHeight: w.innerHeight };
		})()`);
	}
}

function overlayRoot(node) {
	if (node.localName === 'quilo-notes' && node.shadowRoots?.length)
		return node.shadowRoots[0].backendNodeId;
	for (const child of [...(node.children ?? []), ...(node.shadowRoots ?? [])]) {
		const found = overlayRoot(child);
		if (found !== null) return found;
	}
	return null;
}

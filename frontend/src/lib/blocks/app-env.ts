// The block environment of the real app: the product API through the shared
// customer client, downloads and the archive through the native commands.
import { errorReporter, customerApi, images } from '$lib/frame/services.svelte';
import { http, inShell } from '$lib/frame/platform';
import { archiveFileAction } from '$lib/archive/file-action';
import { archiveApi } from '$lib/archive/services';
import { saveDownload } from '$lib/shell/downloads';
import { openPath, openUrl, revealItemInDir } from '$lib/shell/plugins/opener';
import type { BlocksEnv } from './env';

export const appBlocksEnv: BlocksEnv = {
	api: customerApi,
	platform: {
		saveDownload: async (bytes, name) => (inShell() ? saveDownload(bytes, name) : null),
		reveal: (path) => revealItemInDir(path),
		openPath: (path) => openPath(path),
		openUrl: (url) => openUrl(url),
		archiveStatus: () => archiveApi.status(),
		addToArchive: (bytes, name, tags, language) =>
			archiveFileAction.add(bytes, name, tags, language),
		prepareImage: (co, file, skip) => images.prepareImage(co, file, skip),
		reportError: (message, stack) => void errorReporter.reportError('web', message, stack),
		copyText: (text) => navigator.clipboard.writeText(text),
		async probe(url, method) {
			const controller = new AbortController();
			const response = await http(url, { method, signal: controller.signal });
			// Only the head matters: a GET's body is not waited for.
			controller.abort();
			return { status: response.status, headers: response.headers };
		}
	}
};

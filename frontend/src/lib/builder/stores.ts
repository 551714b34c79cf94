// The builder's stores in the app: one per company and module instance, for
// the page's life, over the core's project commands, the Claude client and the
// product's conventions.
import { claudeClient } from '$lib/claude';
import { customerApi } from '$lib/frame/services.svelte';
import { projectCommands } from './project-api';
import { ProjectStore, type StoreDeps } from './project-store.svelte';
import { stopPreviewOf } from './preview.svelte';

const appDeps: StoreDeps = {
	commands: projectCommands,
	client: claudeClient,
	conventions: (type) => customerApi.conventions(type),
	stopPreview: stopPreviewOf
};

const stores = new Map<string, ProjectStore>();

/** The store of a company's module instance, the same object for the page's life. */
export function projectStoreFor(
	companyId: string,
	instance: string,
	deps: StoreDeps = appDeps
): ProjectStore {
	const key = `${companyId}:${instance}`;
	let store = stores.get(key);
	if (!store) {
		store = new ProjectStore(companyId, instance, deps);
		stores.set(key, store);
	}
	return store;
}

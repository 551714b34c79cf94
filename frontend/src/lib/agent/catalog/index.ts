// The catalogue as other screen families use it.
export {
	createCatalogApi,
	netPrice,
	PRICE_FIELDS,
	priceFieldParts,
	type Product
} from './catalog-api';
export { default as CatalogScreen } from './CatalogScreen.svelte';
export { default as CatalogTab } from './CatalogTab.svelte';
